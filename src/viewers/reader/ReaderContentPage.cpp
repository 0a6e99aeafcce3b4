/*
 * Shows one PDF page as a widget painted from image tiles that background tasks render, and turns
 * the page's link annotations into tap targets and accessible link views. The constructor opens
 * the document, picks and measures the page, and builds links_ and then linkViews_. paintEvent
 * draws the tiles it holds, publishes the tiles it needs in Shared::wanted and requests the
 * missing ones. requestTile posts a render that checks wanted and the cancel token, then posts
 * storeTile back to the main loop, which books the tile's cost with ReaderTileCache. Background
 * tasks reach the view only through a weak pointer to Shared, whose view pointer the destructor
 * clears.
 */
#include "viewers/reader/ReaderContentPage.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/pdf/CancelToken.h"
#include "ui/Strings.h"
#include "viewers/reader/ReaderContentTile.h"
#include "viewers/reader/ReaderDocumentOutline.h"
#include "viewers/reader/ReaderLinkView.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"
#include "viewers/reader/ReaderTileCache.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

using platform::pdf::Matrix;
using platform::pdf::Object;
using platform::pdf::Rect;

// State the background tasks share with the view. Tasks hold it weakly, so once the view's shared_
// is gone a late task's lock() fails; a task that already locked it keeps it alive only while it
// runs.
struct ReaderContentPage::Shared {
    // Main thread only: cleared when the view goes, so late tiles find nobody.
    ReaderContentPage* view = nullptr;
    // Passed to page reads and renders so they can stop early; the destructor cancels it.
    platform::pdf::CancelToken cancel;
    // Counts of finished renders: all of them, and those that finished off the main loop.
    // tilesDrawn and tilesDrawnOffMainThread read them.
    std::atomic<int> drawn{0};
    std::atomic<int> drawnOffMain{0};
    // The tiles the last paint needed; a render that is no longer needed is skipped.
    std::mutex mutex;
    std::set<TileKey> wanted;
};

namespace {

int screenTileSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, tiles are 1024 pixels.
    if (!screen) return 1024;
    const QSize size = screen->size();
    // The longer screen side is passed, so the tile size does not depend on orientation.
    return ReaderContentTile::tileSizeForScreen(std::max(size.width(), size.height()),
                                                screen->devicePixelRatio());
}

// Whole numbers, truncated toward zero, with the lowest bit cleared.
int evenTruncated(double value) {
    const auto whole = static_cast<long long>(std::trunc(value));
    // Example: 7.9 truncates to 7 and becomes 6; 8.2 becomes 8.
    return static_cast<int>(whole & ~1LL);
}

// The largest side a page view takes in its own units; a page box beyond it (no real PDF page
// is, the format stops at 14,400 units) is shown scaled down to it.
constexpr double kMaxViewSide = 1000000.0;

// The device pixels per widget unit the painter draws at (an image of another ratio when the
// view is rendered offscreen).
double paintRatio(QPainter& painter, const QWidget& widget) {
    if (auto* engine = painter.paintEngine())
        if (auto* device = engine->paintDevice()) return device->devicePixelRatioF();
    return widget.devicePixelRatioF();
}

// The gap between two rectangles (0 when they meet).
double gap(const QRectF& a, const QRectF& b) {
    const double dx = std::max({0.0, b.left() - a.right(), a.left() - b.right()});
    const double dy = std::max({0.0, b.top() - a.bottom(), a.top() - b.bottom()});
    // Example: 3 units apart across and 4 down gives 5.
    return std::hypot(dx, dy);
}

} // namespace

ReaderContentPage::ReaderContentPage(const std::filesystem::path& fileURL, std::int64_t page,
                                     const std::string& password, QWidget* parent)
    : QWidget(parent), tileSize_(screenTileSize()), shared_(std::make_shared<Shared>()) {
    // Set before any task can be posted, so deliveries find this view.
    shared_->view = this;
    // Registered with the shared tile cache until the destructor removes it.
    ReaderTileCache::shared().addPage(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    // An empty path opens nothing and leaves the page empty.
    if (!fileURL.empty()) pdfDocRef_ = ReaderOpenPDFDocument(fileURL, password);
    if (pdfDocRef_) {
        const auto count = pdfDocRef_->pageCount();
        // Page numbers start at 1: 0 or a negative number gives page 1, and a number past the end
        // gives the last page, so 50 in a 12-page file gives 12.
        std::int64_t number = page < 2 ? 1 : page;
        if (count.ok() && number > *count) number = *count;
        if (count.ok() && *count > 0) {
            auto p = pdfDocRef_->page(static_cast<int>(number));
            if (p.ok()) pdfPage_ = *p;
        }
        // Without a page the document is dropped too, so methods that test pdfDocRef_ treat the
        // view as empty.
        if (!pdfPage_) pdfDocRef_.reset();
    }
    if (pdfPage_) {
        const Rect box = pdfPage_->box();
        pageAngle_ = pdfPage_->rotation();
        // A quarter turn swaps the box's sides and offsets: a 612 by 792 box turned 90 degrees
        // shows 792 wide and 612 high.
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
        // A box the file gives is checked before use: no size, or a size that is not a
        // number, shows no page.
        if (!(pageWidth_ >= 1) || !(pageHeight_ >= 1) || !std::isfinite(pageWidth_) ||
            !std::isfinite(pageHeight_)) {
            pdfPage_.reset();
            pdfDocRef_.reset();
            pageWidth_ = pageHeight_ = pageOffsetX_ = pageOffsetY_ = 0;
            pageAngle_ = 0;
        }
    }
    if (pdfPage_) {
        const double side = std::max(pageWidth_, pageHeight_);
        // Only huge boxes shrink: a longest side of 2,000,000 gives a scale of 0.5, while real
        // pages keep 1.
        baseScale_ = side > kMaxViewSide ? kMaxViewSide / side : 1.0;
        // The view is at least 2 by 2; a width of 612.7 gives 612.
        setGeometry(0, 0, std::max(2, evenTruncated(pageWidth_ * baseScale_)),
                    std::max(2, evenTruncated(pageHeight_ * baseScale_)));
    } else {
        // With no page the view is empty, and paintEvent draws nothing.
        setGeometry(0, 0, 0, 0);
    }
    // Links come first, because each link view indexes into links_.
    buildAnnotationLinksList();
    makeLinkViews();
}

ReaderContentPage::~ReaderContentPage() {
    // Renders in flight stop early and deliver to nobody.
    shared_->view = nullptr;
    shared_->cancel.cancel();
    // The tiles' cost goes back to the cache before the page leaves it.
    releaseTiles();
    ReaderTileCache::shared().removePage(this);
}

void ReaderContentPage::releaseTiles() {
    // The whole running total goes back to the cache at once.
    ReaderTileCache::shared().costChanged(-tileCost_);
    tileCost_ = 0;
    tiles_.clear();
    {
        std::lock_guard lock(shared_->mutex);
        // With nothing wanted, renders still queued skip themselves.
        shared_->wanted.clear();
    }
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
        // Only dictionaries whose Subtype is Link count; other annotations are ignored.
        if (!annot.isDictionary() || annot.get("Subtype").name() != "Link") continue;
        // Inserting at the front reverses the file's order, so where link rectangles overlap,
        // processSingleTap reaches the later annotation first.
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
    // Corners are ordered and moved by the page box's origin, so a rectangle given in either
    // corner order comes out the same.
    double x1 = std::min(v[0], v[2]) - pageOffsetX_, x2 = std::max(v[0], v[2]) - pageOffsetX_;
    double y1 = std::min(v[1], v[3]) - pageOffsetY_, y2 = std::max(v[1], v[3]) - pageOffsetY_;
    Rect r;
    switch (pageAngle_) {
    case 0:
        // Unrotated, y is flipped to count down from the top, which leaves a negative height that
        // later normalized() calls undo. On a page 792 high, Rect [100 700 200 720] becomes y 92
        // with height -20, that is, y from 72 to 92.
        r = {x1, pageHeight_ - y1, x2 - x1, y1 - y2};
        break;
    case 90:
        r = {y1, x1, y2 - y1, x2 - x1};
        break;
    case 270:
        r = {pageWidth_ - y1, x1, y1 - y2, x2 - x1};
        break;
    default:
        // Every other angle takes the moved coordinates unchanged.
        r = {x1, y1, x2 - x1, y2 - y1};
        break;
    }
    // Each part is truncated toward zero.
    r = {std::trunc(r.x), std::trunc(r.y), std::trunc(r.width), std::trunc(r.height)};
    return ReaderDocumentLink::newWithRect(r, annot);
}

namespace {

// The file a link points to: a string, or a dictionary's Unicode or plain name.
std::optional<std::string> specifiedFile(const Object& spec) {
    if (spec.isString()) return spec.textString();
    if (!spec.isDictionary()) return std::nullopt;
    // The Unicode name UF wins, then F, then the platform names in this order.
    for (const char* key : {"UF", "F", "Unix", "DOS", "Mac"}) {
        const Object name = spec.get(key);
        if (name.isString()) return name.textString();
    }
    return std::nullopt;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-escapes what a URL cannot hold and nothing else: an escape the document wrote stays as
// it is, and only a "%" that starts none is escaped itself.
QByteArray escapedForUrl(const QByteArray& bytes) {
    static const QByteArray kept = ":/?#[]@!$&'()*+,;=-._~";
    static const char* hex = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const auto u = static_cast<unsigned char>(c);
        // An escape needs two hex digits after the %: 'a b%41%zz' becomes 'a%20b%41%25zz'.
        const bool escape = c == '%' && i + 2 < bytes.size() && isHexDigit(bytes[i + 1]) &&
                            isHexDigit(bytes[i + 2]);
        // Bytes of 0x80 and above, such as parts of UTF-8 sequences, are always escaped.
        if (escape || (u < 0x80 && (std::isalnum(u) || kept.contains(c)))) {
            out += c;
        } else {
            out += '%';
            // Each escaped byte becomes % followed by two upper-case hex digits, high nibble
            // first.
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
    return out;
}

} // namespace

ReaderContentPage::Target ReaderContentPage::annotationLinkTarget(const Object& annotation) const {
    // A page that failed to open has no document to resolve targets against.
    if (!pdfDocRef_) return {};
    const Object action = annotation.get("A");
    const auto kind = action.isDictionary() ? action.get("S").name() : std::nullopt;
    // Links to other files are not followed here. The target carries the file's name or, when none
    // is given, the action's kind, so a Launch without F yields 'Launch'.
    if (kind == "Launch" || kind == "GoToR" || kind == "GoToE") {
        auto file = specifiedFile(action.get("F"));
        if (!file && action.get("Win").isDictionary())
            file = specifiedFile(action.get("Win").get("F"));
        return OtherFileLink{file && !file->empty() ? *file : *kind};
    }
    if (kind == "JavaScript") {
        const auto script = action.get("JS").textString();
        // Scripts are never run. The target is refused and shows 'javascript:' followed by the
        // script, or just the kind when there is no script text.
        return RefusedLink{script ? "javascript:" + *script : *kind};
    }
    if (kind == "URI") {
        // The raw bytes are taken, not the text string, so the check below sees exactly what the
        // file holds.
        const auto uri = action.get("URI").string();
        if (!uri) return RefusedLink{"URI"};
        const QByteArray bytes = QByteArray::fromStdString(*uri);
        const QString text = QString::fromUtf8(bytes);
        QUrl url;
        // Text that is not UTF-8 makes no URL.
        if (text.toUtf8() == bytes && !bytes.isEmpty())
            url = QUrl::fromEncoded(escapedForUrl(bytes), QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty()) {
            platform::log("ReaderContentPage::annotationLinkTarget Bad URI '" + *uri + "'");
            // A refused URI shows its decoded text, so it still has a readable address.
            return RefusedLink{text.toStdString()};
        }
        // A valid URI comes back fully encoded as the target's string.
        return url.toString(QUrl::FullyEncoded).toStdString();
    }
    // Every other action, and a link without one, goes to the outline's resolver; each alternative
    // it returns converts to a Target.
    return std::visit([](auto&& target) -> Target { return target; },
                      ReaderDocumentOutline::outlineEntryTarget(annotation, *pdfDocRef_));
}

ReaderContentPage::Target ReaderContentPage::linkTarget(int index) const {
    // An out-of-range index yields an empty target.
    if (index < 0 || index >= static_cast<int>(links_.size())) return {};
    return annotationLinkTarget(links_[static_cast<std::size_t>(index)]->dictionary());
}

void ReaderContentPage::makeLinkViews() {
    // Views from an earlier call are deleted before new ones are made.
    for (auto* view : linkViews_)
        delete view;
    linkViews_.clear();
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(links_.size()); ++i)
        if (!links_[static_cast<std::size_t>(i)]->rect().normalized().isEmpty()) order.push_back(i);
    // Reading order; links on one line (their middles within a line's height) left to right.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const Rect ra = links_[static_cast<std::size_t>(a)]->rect().normalized();
        const Rect rb = links_[static_cast<std::size_t>(b)]->rect().normalized();
        const double ya = ra.y + ra.height / 2, yb = rb.y + rb.height / 2;
        // The tolerance is half the smaller height, at most 6. Heights 20 and 10 give 5, so
        // middles at 100 and 103 share a line and sort by x.
        const double line = std::min({ra.height, rb.height, 12.0}) / 2;
        if (std::abs(ya - yb) > line) return ya < yb;
        return ra.x < rb.x;
    });
    for (int index : order) {
        auto* view = new ReaderLinkView(index, this);
        // The view gets the address first; storeText later adds the words the link covers.
        view->setDescription({}, linkAddress(*links_[static_cast<std::size_t>(index)]));
        linkViews_.push_back(view);
    }
    placeLinkViews();
    for (auto* view : linkViews_)
        view->show();
}

void ReaderContentPage::placeLinkViews() {
    for (auto* view : linkViews_) {
        const Rect r = links_[static_cast<std::size_t>(view->index())]->rect().normalized();
        const QRectF area = toWidget(QRectF(r.x, r.y, r.width, r.height));
        const int m = ReaderLinkView::kMargin;
        // Each view is the link's widget rectangle widened by kMargin on every side.
        view->setGeometry(area.toAlignedRect().adjusted(-m, -m, m, m));
    }
}

void ReaderContentPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // toWidget scales by the widget's size, so every resize moves the views.
    placeLinkViews();
}

ReaderContentPage::Target ReaderContentPage::processSingleTap(QPointF location, bool ended) const {
    // Only the end of a tap counts, and a page without links has nothing to hit.
    if (!ended || links_.empty()) return {};
    // Links are in the page's own units; the view may be shown zoomed.
    const double unit =
        width() > 0 && pageWidth_ > 0 ? baseSize().width() / baseScale_ / width() : 1.0;
    const platform::pdf::Point p{location.x() * unit, location.y() * unit};
    // The first link that contains the point wins, and links_ holds later annotations first.
    for (const auto& link : links_)
        if (link->rect().contains(p)) return annotationLinkTarget(link->dictionary());
    return {};
}

QString ReaderContentPage::linkAddress(const ReaderDocumentLink& link) const {
    const Target target = annotationLinkTarget(link.dictionary());
    // Web addresses show as they are, page numbers through a localized format, other files by
    // name, and refused links by their shown text; anything else is empty.
    if (const auto* url = std::get_if<std::string>(&target)) return QString::fromStdString(*url);
    if (const auto* page = std::get_if<std::int64_t>(&target))
        return ui::locFormat("strlocAccess_ReaderThumbPage", {QString::number(*page)});
    if (const auto* other = std::get_if<OtherFileLink>(&target))
        return QString::fromStdString(other->file);
    if (const auto* refused = std::get_if<RefusedLink>(&target))
        return QString::fromStdString(refused->shown);
    return {};
}

void ReaderContentPage::readText() {
    // Text is asked for once per view; later calls do nothing.
    if (textAsked_) return;
    textAsked_ = true;
    if (!pdfPage_) {
        // With no page, an empty text is stored at once, and textRead is emitted during this call.
        storeText({});
        return;
    }
    auto& platform = platform::current();
    std::weak_ptr<Shared> weak = shared_;
    // The page is copied into the task and Shared is held weakly, so the task keeps neither the
    // view nor Shared beyond its own run.
    platform.background->post([weak, page = *pdfPage_, mainLoop = platform.mainLoop]() {
        auto shared = weak.lock();
        // A view destroyed or cancelled before the task runs gets no read.
        if (!shared || shared->cancel.isCancelled()) return;
        auto read = page.text(&shared->cancel);
        // A page whose text cannot be read reads as a page without text.
        auto text = std::make_shared<platform::pdf::PageText>(
            read.ok() ? std::move(read.value()) : platform::pdf::PageText{});
        // The text is stored on the main loop, and only if the view still exists.
        mainLoop->post([weak, text]() {
            auto s = weak.lock();
            if (s && s->view) s->view->storeText(*text);
        });
    });
}

void ReaderContentPage::storeText(const platform::pdf::PageText& text) {
    std::vector<ReaderPageText::Link> links;
    // Links are listed in links_ order, the order in which a tap tests them.
    for (const auto& link : links_) {
        const Rect r = link->rect().normalized();
        links.push_back({QRectF(r.x, r.y, r.width, r.height), linkAddress(*link)});
    }
    // In the list's order: where links overlap, the one a tap follows.
    const Rect bounds = pdfPage_ ? pdfPage_->bounds() : Rect{};
    // The page bounds' origin goes to ReaderPageText along with the text and links.
    pageText_ = std::make_unique<ReaderPageText>(text, QPointF(bounds.x, bounds.y), links);
    // A link is heard by the words it covers.
    for (auto* view : linkViews_)
        for (const auto& range : pageText_->links())
            if (range.index == view->index())
                view->setDescription(
                    pageText_->text().mid(range.start, range.end - range.start).simplified(),
                    range.address);
    // Emitted after the link views have their descriptions.
    emit textRead();
}

QRectF ReaderContentPage::toWidget(const QRectF& inPage) const {
    // An empty page gives an empty rectangle instead of dividing by zero.
    if (pageWidth_ <= 0 || pageHeight_ <= 0) return {};
    // x and y scale separately, so a view stretched out of proportion still maps exactly.
    const double fx = width() / pageWidth_, fy = height() / pageHeight_;
    return QRectF(inPage.x() * fx, inPage.y() * fy, inPage.width() * fx, inPage.height() * fy);
}

QPointF ReaderContentPage::fromWidget(QPointF inWidget) const {
    // A zero-sized view maps every point to the origin.
    if (width() <= 0 || height() <= 0) return {};
    return QPointF(inWidget.x() * pageWidth_ / width(), inWidget.y() * pageHeight_ / height());
}

void ReaderContentPage::highlightPageLinks() {
    for (const auto& link : links_) {
        const Rect r = link->rect().normalized();
        // Each box is a child widget, so it goes with the page. Its geometry is the link's
        // page-unit rectangle, truncated.
        auto* box = new QWidget(this);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setGeometry(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                         static_cast<int>(r.height));
        box->setStyleSheet("background-color: rgba(0, 0, 255, 38);");
        box->show();
    }
}

QSizeF ReaderContentPage::baseSize() const {
    // The same size the constructor gave the widget.
    return QSizeF(std::max(2, evenTruncated(pageWidth_ * baseScale_)),
                  std::max(2, evenTruncated(pageHeight_ * baseScale_)));
}

QRectF ReaderContentPage::tileRect(const TileKey& key, const Tile& tile) const {
    const auto [pixels, col, row] = key;
    (void)pixels;
    // Scaling uses the full size the tile was rendered for, so a tile of another size still lands
    // where it belongs. With the view 600 wide and a full width of 1200, column 1 of 512-pixel
    // tiles starts at 256 and is 256 wide.
    const double fx = width() / double(tile.full.width());
    const double fy = height() / double(tile.full.height());
    return QRectF(double(col) * tileSize_ * fx, double(row) * tileSize_ * fy,
                  tile.image.width() * fx, tile.image.height() * fy);
}

QRectF ReaderContentPage::onScreenRect() const {
    // A hidden view has no screen area, which tileDistance counts as off screen.
    if (!isVisible()) return {};
    return QRectF(visibleRegion().boundingRect());
}

double ReaderContentPage::tileDistance(const TileKey& key, const Tile& tile,
                                       const QRectF& onScreen) const {
    // Tiles of another size come first (the farther the size, the sooner), then tiles of a
    // page off screen, then by distance from the screen.
    constexpr double kOtherSize = 1e12, kOffScreen = 1e9;
    const long long pixels = std::get<0>(key);
    // Tiles meeting the screen area get 0.
    double distance = onScreen.isEmpty() ? kOffScreen : gap(tileRect(key, tile), onScreen);
    // Before the first paint there is no shown width, and size adds nothing. With 1200 shown, a
    // tile of 600 or of 2400 adds 2e12.
    if (pixels != shownWidth_ && shownWidth_ > 0)
        distance += kOtherSize * (1.0 + std::abs(std::log2(double(pixels) / double(shownWidth_))));
    return distance;
}

double ReaderContentPage::farthestTileDistance() const {
    const QRectF onScreen = onScreenRect();
    // -1 means nothing can go: there are no tiles, or all of them are on screen at the shown size.
    double farthest = -1;
    for (const auto& [key, tile] : tiles_) {
        const double d = tileDistance(key, tile, onScreen);
        // What the screen shows at the size shown stays.
        if (d == 0) continue;
        farthest = std::max(farthest, d);
    }
    return farthest;
}

void ReaderContentPage::evictFarthestTile() {
    const QRectF onScreen = onScreenRect();
    auto victim = tiles_.end();
    // Starting at 0 means a tile at distance 0 is never chosen; if every tile is at 0, nothing is
    // evicted.
    double farthest = 0;
    for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
        const double d = tileDistance(it->first, it->second, onScreen);
        if (d > farthest) {
            farthest = d;
            victim = it;
        }
    }
    if (victim == tiles_.end()) return;
    // A tile's cost is its pixel count.
    const std::int64_t cost =
        static_cast<std::int64_t>(victim->second.image.width()) * victim->second.image.height();
    tileCost_ -= cost;
    ReaderTileCache::shared().costChanged(-cost);
    tiles_.erase(victim);
}

void ReaderContentPage::paintEvent(QPaintEvent* event) {
    // With no page, or a zero-sized view, nothing is painted and no tiles are asked for.
    if (!pdfPage_ || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF base = baseSize();
    const double ratio = paintRatio(painter, *this);
    // The page's size on the screen in device pixels: the tiles' size.
    const long long pixelWidth = ReaderContentTile::pixelWidthFor(base.width(), width() * ratio);
    // Example: a view 600 by 800 with pixelWidth 1200 gives 0.5 and a pixelHeight of 1600.
    const double perPixel = width() / double(pixelWidth); // widget units per tile pixel
    const long long pixelHeight = std::max<long long>(1, std::llround(height() / perPixel));
    // Remembered for tileDistance.
    shownWidth_ = pixelWidth;

    // The paint area, clipped to the widget.
    const QRectF visible = QRectF(event->rect()).intersected(QRectF(rect()));
    // Tiles of other sizes first, smaller before larger, then those of the size shown over
    // them: once a region's tile at the size shown is there, nothing coarser shows through.
    std::vector<const std::pair<const TileKey, Tile>*> order;
    for (const auto& entry : tiles_)
        if (std::get<0>(entry.first) != pixelWidth) order.push_back(&entry);
    for (const auto& entry : tiles_)
        if (std::get<0>(entry.first) == pixelWidth) order.push_back(&entry);
    for (const auto* entry : order) {
        const QRectF area = tileRect(entry->first, entry->second);
        // Only tiles meeting the painted area are drawn.
        if (area.intersects(visible)) painter.drawImage(area, entry->second.image);
    }

    // The tiles this paint needs: those meeting the painted area and what is on screen.
    const QRectF needed = visible.united(onScreenRect()).intersected(QRectF(rect()));
    // When nothing is needed, no request is made and wanted keeps its old contents.
    if (needed.isEmpty()) return;
    const double fy = height() / double(pixelHeight);
    const auto lastIndex = [this](long long pixels) {
        // The last column or row index, capped: 1200 pixels in 512-pixel tiles gives 1199 / 512 =
        // 2.
        return static_cast<int>(std::min<long long>((pixels - 1) / tileSize_, 1 << 30));
    };
    const int firstCol = std::max(0, static_cast<int>(needed.left() / perPixel / tileSize_));
    const int firstRow = std::max(0, static_cast<int>(needed.top() / fy / tileSize_));
    // The tiny subtraction keeps an edge that falls on a tile boundary from asking for the next
    // tile: a right edge at 512 pixels gives index 0, not 1.
    const int lastCol = std::min(lastIndex(pixelWidth),
                                 static_cast<int>((needed.right() / perPixel - 1e-6) / tileSize_));
    const int lastRow = std::min(lastIndex(pixelHeight),
                                 static_cast<int>((needed.bottom() / fy - 1e-6) / tileSize_));
    std::set<TileKey> wanted;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int col = firstCol; col <= lastCol; ++col)
            wanted.insert(TileKey{pixelWidth, col, row});
    {
        std::lock_guard lock(shared_->mutex);
        // Published before requesting, so each render finds itself wanted.
        shared_->wanted = wanted;
    }
    // QSize holds int, so the full size is clamped to QWIDGETSIZE_MAX.
    const QSize full(static_cast<int>(std::min<long long>(pixelWidth, QWIDGETSIZE_MAX)),
                     static_cast<int>(std::min<long long>(pixelHeight, QWIDGETSIZE_MAX)));
    for (const TileKey& key : wanted)
        if (!tiles_.count(key) && !pending_.count(key)) requestTile(key, full);
}

void ReaderContentPage::forgetPending(const TileKey& key) {
    // Runs on the main loop when a render was skipped or failed, so a later paint may ask again.
    pending_.erase(key);
}

void ReaderContentPage::storeTile(const TileKey& key, Tile tile) {
    pending_.erase(key);
    const std::int64_t cost = static_cast<std::int64_t>(tile.image.width()) * tile.image.height();
    // Replacing a tile first takes back the old tile's cost.
    if (auto old = tiles_.find(key); old != tiles_.end()) {
        const std::int64_t was =
            static_cast<std::int64_t>(old->second.image.width()) * old->second.image.height();
        tileCost_ -= was;
        ReaderTileCache::shared().costChanged(-was);
    }
    tiles_[key] = std::move(tile);
    tileCost_ += cost;
    ReaderTileCache::shared().costChanged(cost);
    // The cache is asked to trim after every addition.
    ReaderTileCache::shared().trim();
    // Repaints so the new tile shows.
    update();
}

void ReaderContentPage::requestTile(const TileKey& key, QSize full) {
    const auto [pixels, col, row] = key;
    (void)pixels;
    // Edge tiles are cut to what is left: a full width of 1200 in 512-pixel tiles leaves 176 for
    // column 2.
    const int w =
        static_cast<int>(std::min<long long>(tileSize_, full.width() - 1LL * col * tileSize_));
    const int h =
        static_cast<int>(std::min<long long>(tileSize_, full.height() - 1LL * row * tileSize_));
    // A tile lying wholly outside the page is not rendered.
    if (w < 1 || h < 1) return;
    // Marked pending before posting, so later paints do not ask for it again before it arrives.
    pending_.insert(key);
    // The page's visible box fitted into its size on the screen, shifted to the tile: the same
    // pixels a render of the whole page at that size would have.
    const Matrix transform =
        pdfPage_->fitTransform(Rect{0, 0, double(full.width()), double(full.height())})
            .then(Matrix::translation(-double(col) * tileSize_, -double(row) * tileSize_));
    auto& platform = platform::current();
    std::weak_ptr<Shared> weak = shared_;
    platform.background->post(
        [weak, page = *pdfPage_, transform, w, h, key, full, mainLoop = platform.mainLoop]() {
            auto shared = weak.lock();
            // Nothing is rendered for a destroyed view.
            if (!shared || shared->cancel.isCancelled()) return;
            bool needed;
            {
                std::lock_guard lock(shared->mutex);
                // Read under Shared's mutex, because paintEvent replaces wanted on the main
                // thread.
                needed = shared->wanted.count(key) > 0;
            }
            auto forget = [&] {
                mainLoop->post([weak, key]() {
                    auto s = weak.lock();
                    if (s && s->view) s->view->forgetPending(key);
                });
            };
            // Scrolled or zoomed away before its turn: the next paint asks again.
            if (!needed) return forget();
            auto rendered = page.render(w, h, transform, &shared->cancel);
            // A failed render is forgotten too, so a later paint retries it.
            if (!rendered.ok()) return forget();
            const platform::Image& bitmap = rendered.value();
            // Opaque and in the screen's own format, so drawing it needs no conversion.
            auto tile = std::make_shared<Tile>(
                Tile{QImage(bitmap.bytes().data(), bitmap.width(), bitmap.height(),
                            bitmap.width() * 4, QImage::Format_RGBA8888)
                         .convertToFormat(QImage::Format_RGB32),
                     full});
            // Counted before delivery, even if the view is gone by then.
            if (!mainLoop->isCurrent()) shared->drawnOffMain.fetch_add(1);
            shared->drawn.fetch_add(1);
            // The tile travels to the main loop in a shared_ptr, and storeTile takes it only if
            // the view still exists.
            mainLoop->post([weak, tile, key]() {
                auto s = weak.lock();
                if (!s || !s->view) return;
                s->view->storeTile(key, std::move(*tile));
            });
        });
}
