/*
 * Builds the one-line editor from its generated form and passes its widgets to the base class,
 * with kLimit as the length rule. Each proposed edit is put to the base's shouldChange through a
 * change guard. Return only takes the focus off the field.
 */
#include "viewers/MyModifierStringOneLineViewController.h"

MyModifierStringOneLineViewController::MyModifierStringOneLineViewController(
    std::optional<QString> text, std::optional<QString> title, std::optional<QString> pageTitle)
    : StringEditorViewController(std::move(text), std::move(title), std::move(pageTitle), kLimit) {}

void MyModifierStringOneLineViewController::loadView() {
    auto* w = new QWidget;
    ui.setupUi(w);
    // The field's own maximum would cut a longer given text; the change rule limits instead.
    ui.inputField->setMaxLength(32767);
    // The guard gets the start, length and replacement of each edit, and the lambda hands them to
    // the base's rule.
    auto* guard = new viewers::TextChangeGuard(
        ui.inputField, [this](qsizetype start, qsizetype length, const QString& replacement) {
            return textFieldShouldChangeCharactersInRange(start, length, replacement);
        });
    connect(ui.inputField, &QLineEdit::returnPressed, this,
            [this] { textFieldShouldReturn(ui.inputField); });
    setOutlets(ui.pageTitle, ui.labelTitle, ui.saveButton, ui.rightSaveButton, ui.inputField,
               guard);
    setView(w);
}

bool MyModifierStringOneLineViewController::textFieldShouldReturn(QWidget* field) {
    // Only this editor's own field loses focus; any other widget passed in is left alone.
    if (field == ui.inputField) ui.inputField->clearFocus();
    return false;
}
