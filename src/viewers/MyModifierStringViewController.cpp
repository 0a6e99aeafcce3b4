/*
 * Builds the multi-line editor from its generated form and passes its widgets to the base class,
 * with the 10000-character limit. A change guard sends each proposed edit of the plain-text field
 * to the base's shouldChange.
 */
#include "viewers/MyModifierStringViewController.h"

MyModifierStringViewController::MyModifierStringViewController(std::optional<QString> text,
                                                               std::optional<QString> title,
                                                               std::optional<QString> pageTitle)
    : StringEditorViewController(std::move(text), std::move(title), std::move(pageTitle), kLimit) {}

void MyModifierStringViewController::loadView() {
    auto* w = new QWidget;
    ui.setupUi(w);
    auto* guard = new viewers::TextChangeGuard(
        ui.inputField, [this](qsizetype start, qsizetype length, const QString& replacement) {
            return textViewShouldChangeTextInRange(start, length, replacement);
        });
    setOutlets(ui.pageTitle, ui.labelTitle, ui.saveButton, ui.rightSaveButton, ui.inputField,
               guard);
    setView(w);
}

bool MyModifierStringViewController::textViewShouldReturn(QWidget* view) {
    // Only this editor's own field loses focus; any other widget passed in is left alone.
    if (view == ui.inputField) ui.inputField->clearFocus();
    return false;
}
