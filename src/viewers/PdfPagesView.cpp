/*
 * Lays out a PDF as a vertical column inside a scroll area and draws only the pages that meet the
 * viewport, caching each image by page index. load resets the file and page count, relayout sizes
 * the column to the viewport width and page count, and renderVisible fills the cache; resizing and
 * scrolling both feed back into this path. A width change empties the cache, since its images were
 * drawn at the old size.
 */
#include "viewers/PdfPagesView.h"

#include "viewers/PdfPageRenderer.h"

#include <QPainter>
#include <QScrollBar>

namespace viewers {

namespace {
constexpr int kGap = 8;
// Pages are laid out at the A4 ratio before they are drawn, then at their drawn height.
constexpr double kPageRatio = 297.0 / 210.0;
} // namespace

class PdfPagesView::Column : public QWidget {
public:
    explicit Column(PdfPagesView* owner) : owner_(owner) {}

    // At a width of 210 the height is 297; the cast truncates any fraction.
    int pageHeight() const { return static_cast<int>(owner_->pageWidth_ * kPageRatio); }
    // With a page height of 297, page 2 starts at 8 + 2 × 305 = 618.
    int pageTop(int index) const { return kGap + index * (pageHeight() + kGap); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor("#e6e6e6"));
        if (owner_->pages_ == 0) return;
        for (int i = 0; i < owner_->pages_; ++i) {
            QRect r(0, pageTop(i), owner_->pageWidth_, pageHeight());
            auto it = owner_->rendered_.find(i);
            // Pages not yet drawn, or whose drawing failed, show as white rectangles.
            if (it != owner_->rendered_.end() && !it->second.isNull())
                p.drawImage(r, it->second);
            else
                p.fillRect(r, Qt::white);
        }
    }

private:
    PdfPagesView* owner_;
};

PdfPagesView::PdfPagesView(QWidget* parent) : QScrollArea(parent) {
    column_ = new Column(this);
    setWidget(column_);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void PdfPagesView::load(const QUrl& url) {
    url_ = url;
    rendered_.clear();
    pages_ = 0;
    file_.clear();
    if (url.isLocalFile()) {
        file_ = url.toLocalFile().toStdString();
        if (auto renderer = PdfPageRenderer::shared())
            pages_ = renderer->pageCount(file_).value_or(0);
    }
    relayout();
}

void PdfPagesView::relayout() {
    int width = std::max(1, viewport()->width());
    if (width != pageWidth_) rendered_.clear();
    pageWidth_ = width;
    // With no pages the column just fills the viewport so only the grey background shows.
    int height =
        pages_ == 0 ? viewport()->height() : kGap + pages_ * (column_->pageHeight() + kGap);
    column_->resize(width, std::max(height, 1));
    renderVisible();
    column_->update();
}

void PdfPagesView::renderVisible() {
    auto renderer = PdfPageRenderer::shared();
    if (!renderer || pages_ == 0) return;
    int top = verticalScrollBar()->value();
    int bottom = top + viewport()->height();
    for (int i = 0; i < pages_; ++i) {
        int y = column_->pageTop(i);
        // A page is skipped only when it lies wholly above or below the visible band, so partly
        // visible pages are drawn too.
        if (y + column_->pageHeight() < top || y > bottom) continue;
        if (rendered_.count(i)) continue;
        rendered_[i] = renderer->renderPage(file_, i, QSize(pageWidth_, column_->pageHeight()));
    }
}

void PdfPagesView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    relayout();
}

void PdfPagesView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    renderVisible();
    column_->update();
}

} // namespace viewers
