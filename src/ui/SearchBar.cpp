#include "ui/SearchBar.h"

#include "ui/Strings.h"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace ui {

SearchBar::SearchBar(QWidget* parent) : QWidget(parent) {
    setObjectName("searchBar");
    setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    field_ = new QLineEdit(this);
    field_->setObjectName("searchField");
    field_->setClearButtonEnabled(true);
    field_->setPlaceholderText(loc("strlocSearch_Placeholder"));
    row->addWidget(field_);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (delegate_) delegate_->searchBarTextDidChange(*this, t);
        emit textChanged(t);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        field_->clearFocus();
        if (delegate_) delegate_->searchBarSearchButtonClicked(*this);
        emit searchButtonClicked();
    });
}

} // namespace ui
