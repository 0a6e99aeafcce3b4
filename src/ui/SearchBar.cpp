#include "ui/SearchBar.h"

#include "ui/Strings.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

namespace ui {

SearchBar::SearchBar(QWidget* parent) : QWidget(parent) {
    setObjectName("searchBar");
    setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    field_ = new QLineEdit(this);
    field_->setObjectName("searchField");
    field_->setClearButtonEnabled(true);
    setPlaceholder(loc("strlocSearch_Placeholder"));
    // The clear button comes with the field's clear action; a screen reader says its name.
    if (auto* clear = field_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(loc("strlocAccess_SearchClear"));
        clear->setToolTip(clear->text());
    }
    for (auto* button : field_->findChildren<QToolButton*>())
        button->setAccessibleName(loc("strlocAccess_SearchClear"));
    row->addWidget(field_);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (delegate_) delegate_->searchBarTextDidChange(*this, t);
        emit textChanged(t);
    });
    // Where the keys go after Return is the delegate's to say.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (delegate_) delegate_->searchBarSearchButtonClicked(*this);
        emit searchButtonClicked();
    });
}

void SearchBar::setPlaceholder(const QString& p) {
    field_->setPlaceholderText(p);
    // The field has no label of its own: what it asks for is its name.
    field_->setAccessibleName(p);
}

} // namespace ui
