/*
 * Makes a document thumbnail by writing its bytes to a timestamped temporary file, rendering that
 * file as a PDF and deleting it again. It also opens PDFs in the reader and takes file names from
 * the stored URL.
 */
#include "viewers/MyDocument.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "util/MyUtils.h"
#include "viewers/MyPdf.h"
#include "viewers/PdfPageRenderer.h"

#include <QUrl>

QImage MyDocument::getThumbnail() const {
    const auto path = platform::current().paths->documents() /
                      ("temp_" + MyUtils::getCurrentTimestampString() + ".pdf");
    std::optional<std::string> failure = "no bytes";
    if (data_)
        failure = platform::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(data_->data()), data_->size()));
    if (failure) platform::log("Pdf was not successfully saved.");
    QImage image = viewers::pdfThumbnail(path);
    MyUtils::removeFile(path);
    return image;
}

void MyDocument::showDocument(ui::ViewController* screen) const {
    if (fileType_ != "PDF") return;
    MyPdf pdf;
    pdf.setFromData(data_);
    pdf.showPdf(screen, MyUtils::getCurrentTimestampString(), nullptr);
}

std::string MyDocument::getFileName() const {
    return extractFile(url_.value_or(""));
}

std::string MyDocument::extractFile(const std::string& address) {
    QUrl url(QString::fromStdString(address));
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    qsizetype slash = path.lastIndexOf('/');
    return (slash < 0 ? path : path.mid(slash + 1)).toStdString();
}
