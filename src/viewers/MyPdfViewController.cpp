/*
 * Copies a PDF item's bytes to a fixed file in the documents folder when the screen is built. On
 * load it lays out a top bar with a back button above a page view that loads that file's URL. The
 * back button and the end of a document preview both dismiss the screen.
 */
#include "viewers/MyPdfViewController.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "ui/Strings.h"
#include "viewers/MyPdf.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

MyPdfViewController::MyPdfViewController(const MyPdf& pdf) {
    const auto path = platform::current().paths->documents() / "myPdf.pdf";
    auto data = pdf.getData();
    // Starts as a failure so that a PDF without bytes is logged the same way as a failed write;
    // the log below fires whenever this value is still set.
    std::optional<std::string> failure = "no bytes";
    if (data)
        failure = platform::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (failure) platform::log("Pdf was not successfully saved.");
    targetPath_ = path.string();
    targetUrl_ = QUrl::fromLocalFile(QString::fromStdString(targetPath_));
}

void MyPdfViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    QWidget* v = view();
    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget(v);
    top->setObjectName("topBar");
    top->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(top);
    auto* back = new QPushButton(ui::loc("strlocBack"), top);
    back->setObjectName("backButton");
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, &MyPdfViewController::backButtonPressed);
    row->addWidget(back);
    row->addStretch(1);
    column->addWidget(top);
    webView_ = new viewers::PdfPagesView(v);
    webView_->setObjectName("webView");
    // Stretch factor 1 gives the page view all the height left below the bar.
    column->addWidget(webView_, 1);
    webView_->load(targetUrl_);
}

void MyPdfViewController::backButtonPressed() {
    dismissViewControllerAnimated(true);
}
