#pragma once

#include "ui_MyModifierStringOneLineViewController.h"
#include "viewers/StringEditorViewController.h"

// Edits a one-line text of at most 100 characters (a longer given text may only shrink); the
// return key only closes the keyboard. Save hands the text to the callback and goes back.
class MyModifierStringOneLineViewController : public viewers::StringEditorViewController {
    Q_OBJECT
public:
    static constexpr qsizetype kLimit = 100;

    MyModifierStringOneLineViewController(std::optional<QString> text, std::optional<QString> title,
                                          std::optional<QString> pageTitle);

    QLineEdit* inputField() const { return ui.inputField; }
    bool textFieldShouldChangeCharactersInRange(qsizetype start, qsizetype length,
                                                const QString& replacement) const {
        return shouldChange(start, length, replacement);
    }
    bool textFieldShouldReturn(QWidget* field);

protected:
    void loadView() override;

private:
    Ui::MyModifierStringOneLineViewController ui;
};
