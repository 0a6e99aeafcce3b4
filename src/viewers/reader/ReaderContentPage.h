#pragma once

#include "platform/pdf/Document.h"
#include "viewers/reader/DocumentOutlineEntry.h"
#include "viewers/reader/ReaderDocumentLink.h"
#include "viewers/reader/ReaderPageText.h"

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

// One page of a document, drawn tile by tile on background threads. Tiles are rendered for the
// level of detail the view is shown at; until they arrive the view stays transparent, so the
// thumbnail below it shows through.
class ReaderLinkView;

class ReaderContentPage : public QWidget {
    Q_OBJECT
public:
    ReaderContentPage(const std::filesystem::path& fileURL, std::int64_t page,
                      const std::string& password, QWidget* parent = nullptr);
    ~ReaderContentPage() override;

    // A link that leaves the document for another file (a program to launch, another PDF): the
    // file it names, or the action's kind when it names none. Never followed.
    struct OtherFileLink {
        std::string file;
        bool operator==(const OtherFileLink&) const = default;
    };
    // A link the reader does not follow and tells the user of (a script, a URI that makes no
    // URL): what it named, as the document wrote it.
    struct RefusedLink {
        std::string shown;
        bool operator==(const RefusedLink&) const = default;
    };
    // A link's target: a URL text, a page number, another file, a refused link, or nothing.
    using Target =
        std::variant<std::monostate, std::string, std::int64_t, OtherFileLink, RefusedLink>;

    // Only a finished tap counts; the first link containing the point answers.
    Target processSingleTap(QPointF location, bool ended = true) const;
    Target annotationLinkTarget(const platform::pdf::Object& annotation) const;
    std::shared_ptr<ReaderDocumentLink>
    linkFromAnnotation(const platform::pdf::Object& annot) const;
    void buildAnnotationLinksList();
    void highlightPageLinks();

    const std::vector<std::shared_ptr<ReaderDocumentLink>>& links() const { return links_; }
    // Where the link at `index` of links() leads.
    Target linkTarget(int index) const;
    // The links as controls the keyboard reaches, in reading order (top to bottom, then left to
    // right); named once the page's text is read.
    const std::vector<ReaderLinkView*>& linkViews() const { return linkViews_; }
    std::int64_t pageAngle() const { return pageAngle_; }
    double pageWidth() const { return pageWidth_; }
    double pageHeight() const { return pageHeight_; }
    bool hasPage() const { return pdfPage_.has_value(); }

    // Tiles drawn so far, and how many were drawn off the main thread (for tests and logs).
    int tilesDrawn() const;
    int tilesDrawnOffMainThread() const;
    int tileSize() const { return tileSize_; }
    // Tiles asked for and not yet arrived; tiles held, and their cost in pixels.
    int pendingTiles() const { return static_cast<int>(pending_.size()); }
    int tileCount() const { return static_cast<int>(tiles_.size()); }
    std::int64_t tileCost() const { return tileCost_; }
    // The width in device pixels the last paint showed the page at (its tiles' size).
    long long shownPixelWidth() const { return shownWidth_; }

    // The page's text for a screen reader: read off the main thread on the first readText(),
    // then textRead() is signalled; null until then. A page that cannot be read has no text.
    void readText();
    const ReaderPageText* pageText() const { return pageText_.get(); }
    // Page view units (the page's own, from its top left) to this widget's coordinates at its
    // present size, and back.
    QRectF toWidget(const QRectF& inPage) const;
    QPointF fromWidget(QPointF inWidget) const;
    // What a screen reader is told a link leads to.
    QString linkAddress(const ReaderDocumentLink& link) const;

    // For the shared tile cache: how far the farthest evictable tile lies from the screen (-1
    // when none may go), and its eviction.
    double farthestTileDistance() const;
    void evictFarthestTile();
    // Drops every tile (the page left the reader's window of pages).
    void releaseTiles();

signals:
    void textRead();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shared; // what the background renders share with the view
    // The page's width in device pixels the tile belongs to, column, row.
    using TileKey = std::tuple<long long, int, int>;
    struct Tile {
        QImage image;
        QSize full; // the whole page's size in pixels at this tile's detail
    };
    void requestTile(const TileKey& key, QSize full);
    void storeTile(const TileKey& key, Tile tile);
    void forgetPending(const TileKey& key);
    QSizeF baseSize() const;
    // The tile's area in this widget's coordinates, at its present size.
    QRectF tileRect(const TileKey& key, const Tile& tile) const;
    double tileDistance(const TileKey& key, const Tile& tile, const QRectF& onScreen) const;
    QRectF onScreenRect() const;

    void makeLinkViews();
    void placeLinkViews();

    std::vector<std::shared_ptr<ReaderDocumentLink>> links_;
    std::vector<ReaderLinkView*> linkViews_;
    std::optional<platform::pdf::Document> pdfDocRef_;
    std::optional<platform::pdf::Page> pdfPage_;
    std::int64_t pageAngle_ = 0;
    double pageWidth_ = 0, pageHeight_ = 0, pageOffsetX_ = 0, pageOffsetY_ = 0;
    // Pages larger than a widget may be are shown scaled down by this factor (1 for real pages).
    double baseScale_ = 1.0;
    int tileSize_ = 1024;
    std::shared_ptr<Shared> shared_;
    std::map<TileKey, Tile> tiles_;
    std::set<TileKey> pending_;
    std::int64_t tileCost_ = 0;
    long long shownWidth_ = 0;
    bool textAsked_ = false;
    std::unique_ptr<ReaderPageText> pageText_;
    void storeText(const platform::pdf::PageText& text);
};
