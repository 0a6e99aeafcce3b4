#pragma once

#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ReaderDocument;

// What the host screen needs of the PDF reader. The reader's code installs the shared opener at
// start; without one no file opens (the host logs the failure and stays).
class PdfReaderOpener {
public:
    virtual ~PdfReaderOpener() = default;

    // The reader screen on the file: the document record read with no password, given `origin`
    // as its origin controller and a fresh GUID, and a reader screen on it whose delegate's
    // close calls `onDismiss` with the reader screen. Null when the reader refuses the file.
    virtual std::shared_ptr<ui::ViewController>
    makeReader(const std::string& path, std::weak_ptr<ui::ViewController> origin,
               std::function<void(ui::ViewController* reader)> onDismiss) = 0;

    // The file's record, read from its archive or made and archived, before the reader is
    // shown and off the main thread, so that writing it costs the window no frame. It is handed
    // to makePreparedReader; null when there is nothing to do ahead.
    virtual std::shared_ptr<ReaderDocument> prepare(const std::string& path) {
        (void)path;
        return nullptr;
    }
    // makeReader on what prepare() gave for the file (null: as makeReader).
    virtual std::shared_ptr<ui::ViewController>
    makePreparedReader(std::shared_ptr<ReaderDocument> prepared, const std::string& path,
                       std::weak_ptr<ui::ViewController> origin,
                       std::function<void(ui::ViewController* reader)> onDismiss) {
        (void)prepared;
        return makeReader(path, std::move(origin), std::move(onDismiss));
    }
    // Removes what prepare() left on disk for the file (its archived record), for a copy that
    // is not shown after all. Any thread.
    virtual void discard(const std::string& path) { (void)path; }

    // Why the reader cannot show the file: the key of the text that tells the user; nullopt
    // when it opens. Asked before a host is presented for the file.
    virtual std::optional<std::string> problemWith(const std::string& path) {
        (void)path;
        return std::nullopt;
    }

    static std::shared_ptr<PdfReaderOpener> shared();
    // Replaces the shared opener and returns the previous one.
    static std::shared_ptr<PdfReaderOpener> setShared(std::shared_ptr<PdfReaderOpener> opener);
};

// The host of the PDF reader. It makes the reader on the file once, and the asking screen
// presents the reader in its place: one presentation, which slides the reader in as it is drawn.
// Closing the reader dismisses what the asking screen presents. When the reader refuses the file
// the host itself is presented instead and stays, empty (the failure is logged); a host presented
// on its own opens the reader over itself on its first appearance.
class MyPdfReaderViewController : public ui::ViewController {
    Q_OBJECT
public:
    // `prepared`: what the opener prepared for the file, if anything.
    MyPdfReaderViewController(std::string path, ui::ViewController* parent,
                              std::shared_ptr<ReaderDocument> prepared = nullptr);

    // The reader screen on the file, the first time only: null afterwards, and when the reader
    // refuses the file (logged). The reader holds the host until it closes.
    std::shared_ptr<ui::ViewController> openReader();
    void viewDidAppear(bool animated) override;
    // The reader screen's close.
    void dismissReaderViewController(ui::ViewController* reader);

    // The host behind a presented screen: the host itself, or the host of the reader it made.
    static std::shared_ptr<MyPdfReaderViewController>
    hostOf(const std::shared_ptr<ui::ViewController>& shown);

    const std::string& targetPath() const { return targetPath_; }
    bool toLoad() const { return toLoad_; }

private:
    std::string targetPath_;
    bool toLoad_ = true;
    std::shared_ptr<ReaderDocument> prepared_;
    std::weak_ptr<ui::ViewController> reader_;
    // The asking screen presents this host and so outlives it; held weakly to avoid a cycle.
    std::weak_ptr<ui::ViewController> parentC_;
};
