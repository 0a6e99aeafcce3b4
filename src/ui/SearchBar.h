#pragma once

#include <QLineEdit>
#include <QWidget>

namespace ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidChange(SearchBar& bar, const QString& text) {
        (void)bar, (void)text;
    }
    virtual void searchBarSearchButtonClicked(SearchBar& bar) { (void)bar; }
    virtual void searchBarCancelButtonClicked(SearchBar& bar) { (void)bar; }
};

// A search field: a rounded text field with a placeholder and a clear button; Return is the
// search button.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);

    void setDelegate(SearchBarDelegate* d) { delegate_ = d; }
    QString text() const { return field_->text(); }
    void setText(const QString& t) { field_->setText(t); }
    void setPlaceholder(const QString& p);
    QLineEdit* textField() const { return field_; }
    void resignFirstResponder() { field_->clearFocus(); }

signals:
    void textChanged(const QString& text);
    void searchButtonClicked();

private:
    QLineEdit* field_;
    SearchBarDelegate* delegate_ = nullptr;
};

} // namespace ui
