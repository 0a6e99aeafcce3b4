#pragma once

#include "ui_MyModifierStringViewController.h"
#include "viewers/StringEditorViewController.h"

// Edits a multi-line text of at most 10000 characters (a longer given text may only shrink);
// Save hands the text to the callback and goes back.
class MyModifierStringViewController : public viewers::StringEditorViewController {
    Q_OBJECT
public:
    static constexpr qsizetype kLimit = 10000;

    MyModifierStringViewController(std::optional<QString> text, std::optional<QString> title,
                                   std::optional<QString> pageTitle);

    QPlainTextEdit* inputField() const { return ui.inputField; }
    bool textViewShouldChangeTextInRange(qsizetype start, qsizetype length,
                                         const QString& replacement) const {
        return shouldChange(start, length, replacement);
    }
    bool textViewShouldReturn(QWidget* view);

protected:
    void loadView() override;

private:
    Ui::MyModifierStringViewController ui;
};
