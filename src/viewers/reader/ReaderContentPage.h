#pragma once

#include "platform/pdf/Document.h"
#include "viewers/reader/DocumentOutlineEntry.h"
#include "viewers/reader/ReaderDocumentLink.h"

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
#include <vector>

// One page of a document, drawn tile by tile on background threads. Tiles are rendered for the
// level of detail the view is shown at; until they arrive the view stays transparent, so the
// thumbnail below it shows through.
class ReaderContentPage : public QWidget {
    Q_OBJECT
public:
    ReaderContentPage(const std::filesystem::path& fileURL, std::int64_t page,
                      const std::string& password, QWidget* parent = nullptr);
    ~ReaderContentPage() override;

    // A link's target: a URL text, a page number, or nothing.
    using Target = DocumentOutlineEntry::Target;

    // Only a finished tap counts; the first link containing the point answers.
    Target processSingleTap(QPointF location, bool ended = true) const;
    Target annotationLinkTarget(const platform::pdf::Object& annotation) const;
    std::shared_ptr<ReaderDocumentLink>
    linkFromAnnotation(const platform::pdf::Object& annot) const;
    void buildAnnotationLinksList();
    void highlightPageLinks();

    const std::vector<std::shared_ptr<ReaderDocumentLink>>& links() const { return links_; }
    std::int64_t pageAngle() const { return pageAngle_; }
    double pageWidth() const { return pageWidth_; }
    double pageHeight() const { return pageHeight_; }
    bool hasPage() const { return pdfPage_.has_value(); }

    // Tiles drawn so far, and how many were drawn off the main thread (for tests and logs).
    int tilesDrawn() const;
    int tilesDrawnOffMainThread() const;
    int tileSize() const { return tileSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shared;                             // what the background renders share with the view
    using TileKey = std::tuple<int, int, int>; // level, column, row
    void requestTile(const TileKey& key);

    std::vector<std::shared_ptr<ReaderDocumentLink>> links_;
    std::optional<platform::pdf::Document> pdfDocRef_;
    std::optional<platform::pdf::Page> pdfPage_;
    std::int64_t pageAngle_ = 0;
    double pageWidth_ = 0, pageHeight_ = 0, pageOffsetX_ = 0, pageOffsetY_ = 0;
    int tileSize_ = 1024;
    std::shared_ptr<Shared> shared_;
    std::map<TileKey, QImage> tiles_;
    std::set<TileKey> pending_;
};
