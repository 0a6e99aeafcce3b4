#pragma once

#include "ui/ViewController.h"
#include "viewers/TextChangeGuard.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>

namespace viewers {

// What the two text editors share: the texts given at creation, the save callback, the bar and
// save buttons, the tap that ends editing, and the length limit of the change rule.
class StringEditorViewController : public ui::ViewController {
    Q_OBJECT
public:
    using SavedPressed = std::function<void(const QString& text)>;

    StringEditorViewController(std::optional<QString> text, std::optional<QString> title,
                               std::optional<QString> pageTitle, qsizetype limit);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const SavedPressed& savedPressed() const { return savedPressed_; }
    void setSavedPressed(SavedPressed f) { savedPressed_ = std::move(f); }

    const std::optional<QString>& textToVisualize() const { return textToVisualize_; }
    const std::optional<QString>& titleToVisualize() const { return titleToVisualize_; }
    const QString& pageTitleToVisualize() const { return pageTitleToVisualize_; }
    qsizetype limit() const { return limit_; }

    QLabel* pageTitle() const { return pageTitle_; }
    void setPageTitle(QLabel* l) { pageTitle_ = l; }
    QLabel* labelTitle() const { return labelTitle_; }
    void setLabelTitle(QLabel* l) { labelTitle_ = l; }
    QPushButton* saveButton() const { return saveButton_; }
    void setSaveButton(QPushButton* b) { saveButton_ = b; }
    // The bar's save button (the navigation item's right button).
    QPushButton* rightBarButton() const { return rightBarButton_; }

    // The change rule on the current text.
    bool shouldChange(qsizetype start, qsizetype length, const QString& replacement) const;

public slots:
    void savePressed();
    void onClick_Save();
    void onClick_back();
    void viewTapped();

protected:
    // Set by the subclass when its form is built.
    void setOutlets(QLabel* pageTitle, QLabel* labelTitle, QPushButton* saveButton,
                    QPushButton* rightBarButton, QWidget* input, TextChangeGuard* guard);
    QWidget* input() const { return input_; }
    TextChangeGuard* guard() const { return guard_; }
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showTexts(bool withText);

    std::optional<QString> textToVisualize_;
    std::optional<QString> titleToVisualize_;
    QString pageTitleToVisualize_;
    qsizetype limit_;
    bool barWasHidden_ = false;
    SavedPressed savedPressed_;
    QPointer<QLabel> pageTitle_;
    QPointer<QLabel> labelTitle_;
    QPointer<QPushButton> saveButton_;
    QPointer<QPushButton> rightBarButton_;
    QPointer<QWidget> input_;
    QPointer<TextChangeGuard> guard_;
};

} // namespace viewers
