/*
 * Embeds a non-native Qt file dialog as the picker's view and turns its selection or rejection
 * into delegate calls. loadView builds the dialog from the extensions and the multiple-selection
 * flag, so both must be set before the view loads. pickFiles and cancel each keep the controller
 * alive until idle, dismiss it, then tell the delegate.
 */
#include "viewers/DocumentPickerViewController.h"

#include "viewers/KeepAlive.h"

#include <QStandardPaths>
#include <QVBoxLayout>

namespace viewers {

DocumentPickerViewController::DocumentPickerViewController(QStringList extensions)
    : extensions_(std::move(extensions)) {}

void DocumentPickerViewController::loadView() {
    auto* v = new QWidget;
    v->setObjectName("documentPicker");
    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(0, 0, 0, 0);
    dialog_ = new QFileDialog(v);
    dialog_->setObjectName("documentDialog");
    // Qt::Widget makes the dialog a child widget inside the column instead of a separate window.
    dialog_->setWindowFlags(Qt::Widget);
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog_->setFileMode(multiple_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList patterns;
    for (const auto& e : extensions_)
        patterns << "*." + e.toLower() << "*." + e.toUpper();
    dialog_->setNameFilter(patterns.join(' '));
    dialog_->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    connect(dialog_, &QFileDialog::filesSelected, this,
            [this](const QStringList& files) { pickFiles(files); });
    connect(dialog_, &QFileDialog::rejected, this, [this] { cancel(); });
    column->addWidget(dialog_);
    setView(v);
}

void DocumentPickerViewController::pickFiles(const QStringList& paths) {
    std::vector<std::string> files;
    for (const auto& p : paths)
        files.push_back(p.toStdString());
    // Without multiple selection only the first path is kept.
    if (!multiple_ && files.size() > 1) files.resize(1);
    // Dismissing may drop the last owner of this controller; holding it until idle keeps it alive
    // for the delegate call below.
    keepAliveUntilIdle(weakSelf().lock());
    dismissViewControllerAnimated(true);
    if (delegate_) delegate_->documentPickerDidPickDocumentsAtURLs(*this, files);
}

void DocumentPickerViewController::cancel() {
    keepAliveUntilIdle(weakSelf().lock());
    dismissViewControllerAnimated(true);
    if (delegate_) delegate_->documentPickerWasCancelled(*this);
}

} // namespace viewers
