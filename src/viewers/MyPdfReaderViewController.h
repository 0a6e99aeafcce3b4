#pragma once

#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

    // What the reader does with the file before it can show it (its record read, or made and
    // archived), done before the host is presented and off the main thread, so that writing the
    // record costs the window no frame. What it gives is handed to makePreparedReader; null
    // when there is nothing to do ahead.
    virtual std::shared_ptr<void> prepare(const std::string& path) {
        (void)path;
        return nullptr;
    }
    // makeReader on what prepare() gave for the file (null: as makeReader).
    virtual std::shared_ptr<ui::ViewController>
    makePreparedReader(std::shared_ptr<void> prepared, const std::string& path,
                       std::weak_ptr<ui::ViewController> origin,
                       std::function<void(ui::ViewController* reader)> onDismiss) {
        (void)prepared;
        return makeReader(path, std::move(origin), std::move(onDismiss));
    }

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

// The host of the PDF reader: presented by the asking screen, it opens the reader on the file
// on its first appearance; closing the reader dismisses the host with it.
class MyPdfReaderViewController : public ui::ViewController {
    Q_OBJECT
public:
    // `prepared`: what the opener prepared for the file, if anything.
    MyPdfReaderViewController(std::string path, ui::ViewController* parent,
                              std::shared_ptr<void> prepared = nullptr);

    void viewDidAppear(bool animated) override;
    // The reader screen's close.
    void dismissReaderViewController(ui::ViewController* reader);

    const std::string& targetPath() const { return targetPath_; }
    bool toLoad() const { return toLoad_; }

private:
    std::string targetPath_;
    bool toLoad_ = true;
    std::shared_ptr<void> prepared_;
    // The asking screen presents this host and so outlives it; held weakly to avoid a cycle.
    std::weak_ptr<ui::ViewController> parentC_;
};
