#include "viewers/reader/ReaderContentPage.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/pdf/CancelToken.h"
#include "viewers/reader/ReaderContentTile.h"
#include "viewers/reader/ReaderDocumentOutline.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>

using platform::pdf::Matrix;
using platform::pdf::Object;
using platform::pdf::Rect;

struct ReaderContentPage::Shared {
    // Main thread only: cleared when the view goes, so late tiles find nobody.
    ReaderContentPage* view = nullptr;
    platform::pdf::CancelToken cancel;
    std::atomic<int> drawn{0};
    std::atomic<int> drawnOffMain{0};
};

namespace {

int screenTileSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1024;
    const QSize size = screen->size();
    return ReaderContentTile::tileSizeForScreen(std::max(size.width(), size.height()),
                                                screen->devicePixelRatio());
}

// Whole numbers, truncated toward zero, with the lowest bit cleared.
int evenTruncated(double value) {
    const auto whole = static_cast<long long>(std::trunc(value));
    return static_cast<int>(whole & ~1LL);
}

} // namespace

ReaderContentPage::ReaderContentPage(const std::filesystem::path& fileURL, std::int64_t page,
                                     const std::string& password, QWidget* parent)
    : QWidget(parent), tileSize_(screenTileSize()), shared_(std::make_shared<Shared>()) {
    shared_->view = this;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    if (!fileURL.empty()) pdfDocRef_ = ReaderOpenPDFDocument(fileURL, password);
    if (pdfDocRef_) {
        const auto count = pdfDocRef_->pageCount();
        std::int64_t number = page < 2 ? 1 : page;
        if (count.ok() && number > *count) number = *count;
        if (count.ok() && *count > 0) {
            auto p = pdfDocRef_->page(static_cast<int>(number));
            if (p.ok()) pdfPage_ = *p;
        }
        if (!pdfPage_) pdfDocRef_.reset();
    }
    if (pdfPage_) {
        const Rect box = pdfPage_->box();
        pageAngle_ = pdfPage_->rotation();
        if (pageAngle_ == 90 || pageAngle_ == 270) {
            pageWidth_ = box.height;
            pageHeight_ = box.width;
            pageOffsetX_ = box.y;
            pageOffsetY_ = box.x;
        } else {
            pageWidth_ = box.width;
            pageHeight_ = box.height;
            pageOffsetX_ = box.x;
            pageOffsetY_ = box.y;
        }
        setGeometry(0, 0, evenTruncated(pageWidth_), evenTruncated(pageHeight_));
    } else {
        setGeometry(0, 0, 0, 0);
    }
    buildAnnotationLinksList();
}

ReaderContentPage::~ReaderContentPage() {
    // Renders in flight stop early and deliver to nobody.
    shared_->view = nullptr;
    shared_->cancel.cancel();
}

int ReaderContentPage::tilesDrawn() const {
    return shared_->drawn.load();
}
int ReaderContentPage::tilesDrawnOffMainThread() const {
    return shared_->drawnOffMain.load();
}

void ReaderContentPage::buildAnnotationLinksList() {
    links_.clear();
    if (!pdfPage_) return;
    const Object annots = pdfPage_->dictionary().get("Annots");
    for (std::size_t i = 0; i < annots.size(); ++i) {
        const Object annot = annots.at(i);
        if (!annot.isDictionary() || annot.get("Subtype").name() != "Link") continue;
        if (auto link = linkFromAnnotation(annot)) links_.insert(links_.begin(), link);
    }
}

std::shared_ptr<ReaderDocumentLink>
ReaderContentPage::linkFromAnnotation(const Object& annot) const {
    const Object rect = annot.get("Rect");
    if (!rect.isArray()) return nullptr;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i)
        v[i] = rect.at(i).number().value_or(0);
    double x1 = std::min(v[0], v[2]) - pageOffsetX_, x2 = std::max(v[0], v[2]) - pageOffsetX_;
    double y1 = std::min(v[1], v[3]) - pageOffsetY_, y2 = std::max(v[1], v[3]) - pageOffsetY_;
    Rect r;
    switch (pageAngle_) {
    case 0:
        r = {x1, pageHeight_ - y1, x2 - x1, y1 - y2};
        break;
    case 90:
        r = {y1, x1, y2 - y1, x2 - x1};
        break;
    case 270:
        r = {pageWidth_ - y1, x1, y1 - y2, x2 - x1};
        break;
    default:
        r = {x1, y1, x2 - x1, y2 - y1};
        break;
    }
    r = {std::trunc(r.x), std::trunc(r.y), std::trunc(r.width), std::trunc(r.height)};
    return ReaderDocumentLink::newWithRect(r, annot);
}

ReaderContentPage::Target ReaderContentPage::annotationLinkTarget(const Object& annotation) const {
    if (!pdfDocRef_) return {};
    const Object action = annotation.get("A");
    if (action.isDictionary() && action.get("S").name() == "URI") {
        const auto uri = action.get("URI").string();
        if (!uri) return {};
        const QByteArray bytes = QByteArray::fromStdString(*uri);
        const QString text = QString::fromUtf8(bytes);
        QUrl url;
        // Text that is not UTF-8 makes no URL.
        if (text.toUtf8() == bytes && !bytes.isEmpty())
            url = QUrl::fromEncoded(bytes.toPercentEncoding(":/?#[]@!$&'()*+,;=%~"),
                                    QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty()) {
            platform::log("ReaderContentPage::annotationLinkTarget Bad URI '" + *uri + "'");
            return {};
        }
        return url.toString(QUrl::FullyEncoded).toStdString();
    }
    return ReaderDocumentOutline::outlineEntryTarget(annotation, *pdfDocRef_);
}

ReaderContentPage::Target ReaderContentPage::processSingleTap(QPointF location, bool ended) const {
    if (!ended || links_.empty()) return {};
    // Links are in the page's own units; the view may be shown zoomed.
    const double unit = width() > 0 && pageWidth_ > 0
                            ? static_cast<double>(evenTruncated(pageWidth_)) / width()
                            : 1.0;
    const platform::pdf::Point p{location.x() * unit, location.y() * unit};
    for (const auto& link : links_)
        if (link->rect().contains(p)) return annotationLinkTarget(link->dictionary());
    return {};
}

void ReaderContentPage::highlightPageLinks() {
    for (const auto& link : links_) {
        const Rect r = link->rect().normalized();
        auto* box = new QWidget(this);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setGeometry(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                         static_cast<int>(r.height));
        box->setStyleSheet("background-color: rgba(0, 0, 255, 38);");
        box->show();
    }
}

void ReaderContentPage::paintEvent(QPaintEvent* event) {
    if (!pdfPage_ || width() <= 0 || height() <= 0) return;
    const double baseWidth = evenTruncated(pageWidth_);
    const double zoom = width() / baseWidth; // widget units per view unit
    const double pixelScale = zoom * devicePixelRatioF();
    const int level = ReaderContentTile::levelForScale(pixelScale);
    const double detail = std::ldexp(1.0, level);
    const double tileUnits = tileSize_ / detail; // view units per tile at this level

    QPainter painter(this);
    const QRectF visible(event->rect());
    const QRectF visibleUnits(visible.x() / zoom, visible.y() / zoom, visible.width() / zoom,
                              visible.height() / zoom);
    // Coarser tiles first, so a region never goes blank while its finer tiles are drawn.
    for (const auto& [key, image] : tiles_) {
        const auto [l, col, row] = key;
        if (l > level) continue;
        const double units = tileSize_ / std::ldexp(1.0, l);
        const QRectF area(col * units, row * units, image.width() / std::ldexp(1.0, l),
                          image.height() / std::ldexp(1.0, l));
        if (!area.intersects(visibleUnits)) continue;
        painter.drawImage(
            QRectF(area.x() * zoom, area.y() * zoom, area.width() * zoom, area.height() * zoom),
            image);
    }
    const int firstCol = std::max(0, static_cast<int>(visibleUnits.left() / tileUnits));
    const int firstRow = std::max(0, static_cast<int>(visibleUnits.top() / tileUnits));
    const int lastCol =
        static_cast<int>(std::min(visibleUnits.right(), baseWidth - 1e-6) / tileUnits);
    const double baseHeight = evenTruncated(pageHeight_);
    const int lastRow =
        static_cast<int>(std::min(visibleUnits.bottom(), baseHeight - 1e-6) / tileUnits);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int col = firstCol; col <= lastCol; ++col) {
            const TileKey key{level, col, row};
            if (!tiles_.count(key) && !pending_.count(key)) requestTile(key);
        }
}

void ReaderContentPage::requestTile(const TileKey& key) {
    pending_.insert(key);
    const auto [level, col, row] = key;
    const double detail = std::ldexp(1.0, level);
    const double baseWidth = evenTruncated(pageWidth_), baseHeight = evenTruncated(pageHeight_);
    const int fullW = static_cast<int>(std::ceil(baseWidth * detail));
    const int fullH = static_cast<int>(std::ceil(baseHeight * detail));
    const int w = std::min(tileSize_, fullW - col * tileSize_);
    const int h = std::min(tileSize_, fullH - row * tileSize_);
    if (w < 1 || h < 1) return;
    // The page's visible box fitted into the view's bounds, at this level, shifted to the tile.
    const Matrix transform = pdfPage_->fitTransform(Rect{0, 0, baseWidth, baseHeight})
                                 .then(Matrix::scaling(detail, detail))
                                 .then(Matrix::translation(-col * tileSize_, -row * tileSize_));
    auto& platform = platform::current();
    std::weak_ptr<Shared> weak = shared_;
    platform.background->post(
        [weak, page = *pdfPage_, transform, w, h, key, mainLoop = platform.mainLoop]() {
            auto shared = weak.lock();
            if (!shared || shared->cancel.isCancelled()) return;
            auto rendered = page.render(w, h, transform, &shared->cancel);
            if (!rendered.ok()) return;
            auto bitmap = std::make_shared<platform::Image>(std::move(rendered).value());
            if (!mainLoop->isCurrent()) shared->drawnOffMain.fetch_add(1);
            shared->drawn.fetch_add(1);
            mainLoop->post([weak, bitmap, key]() {
                auto s = weak.lock();
                if (!s || !s->view) return;
                QImage image(bitmap->bytes().data(), bitmap->width(), bitmap->height(),
                             bitmap->width() * 4, QImage::Format_RGBA8888);
                s->view->pending_.erase(key);
                s->view->tiles_[key] = image.copy();
                s->view->update();
            });
        });
}
