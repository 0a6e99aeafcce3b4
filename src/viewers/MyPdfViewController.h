#pragma once

#include "ui/ViewController.h"
#include "viewers/PdfPagesView.h"

#include <QPointer>
#include <QUrl>
#include <string>

class MyPdf;

// Shows a PDF item from its own copy, "myPdf.pdf" in the documents folder (overwritten by every
// new screen), as a scrolling column of pages, with a back button.
class MyPdfViewController : public ui::ViewController {
    Q_OBJECT
public:
    explicit MyPdfViewController(const MyPdf& pdf);

    void viewDidLoad() override;
    // The document-preview delegate: the screen shows the preview, and its end goes back.
    ui::ViewController* documentInteractionControllerViewControllerForPreview() { return this; }
    void documentInteractionControllerDidEndPreview() { backButtonPressed(); }

    const std::string& targetPath() const { return targetPath_; }
    const QUrl& targetUrl() const { return targetUrl_; }
    viewers::PdfPagesView* webView() const { return webView_; }

public slots:
    void backButtonPressed();

private:
    QUrl targetUrl_;
    std::string targetPath_;
    QPointer<viewers::PdfPagesView> webView_;
};
