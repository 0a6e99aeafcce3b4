#pragma once

#include "ui/ViewController.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

namespace viewers {

class DocumentPickerViewController;

class DocumentPickerDelegate {
public:
    virtual ~DocumentPickerDelegate() = default;
    virtual void documentPickerDidPickDocumentsAtURLs(DocumentPickerViewController& picker,
                                                      const std::vector<std::string>& paths) = 0;
    virtual void documentPickerWasCancelled(DocumentPickerViewController& picker) = 0;
};

// Picks documents of the given types from the user's files ("import": the caller reads them).
// It closes itself before it tells its delegate.
class DocumentPickerViewController : public ui::ViewController {
    Q_OBJECT
public:
    // Types by file extension, such as "pdf", "jpeg", "png", "bmp"; matched in any letter case.
    explicit DocumentPickerViewController(QStringList extensions);

    void setDelegate(DocumentPickerDelegate* d) { delegate_ = d; }
    void setAllowsMultipleSelection(bool on) { multiple_ = on; }
    bool allowsMultipleSelection() const { return multiple_; }
    const QStringList& extensions() const { return extensions_; }

    // The user's choice (what the file dialog's Open does).
    void pickFiles(const QStringList& paths);
    void cancel();
    QFileDialog* fileDialog() const { return dialog_; }

protected:
    void loadView() override;

private:
    QStringList extensions_;
    DocumentPickerDelegate* delegate_ = nullptr;
    bool multiple_ = false;
    QPointer<QFileDialog> dialog_;
};

} // namespace viewers
