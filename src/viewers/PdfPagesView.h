#pragma once

#include <QImage>
#include <QScrollArea>
#include <QUrl>
#include <filesystem>
#include <map>

namespace viewers {

// Shows a PDF file as a column of pages, each as wide as the view, drawn by the shared
// PdfPageRenderer when it comes into view. A file that is no PDF shows an empty grey page.
class PdfPagesView : public QScrollArea {
    Q_OBJECT
public:
    explicit PdfPagesView(QWidget* parent = nullptr);

    // Loads a file URL; other schemes show nothing.
    void load(const QUrl& url);
    const QUrl& url() const { return url_; }
    int pageCount() const { return pages_; }
    // The pages drawn so far, by index.
    const std::map<int, QImage>& renderedPages() const { return rendered_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Column;
    void relayout();
    void renderVisible();

    Column* column_;
    QUrl url_;
    std::filesystem::path file_;
    int pages_ = 0;
    int pageWidth_ = 0;
    std::map<int, QImage> rendered_;
    friend class Column;
};

} // namespace viewers
