/*
 * Exercises the media picker view controller in its three construction modes (for a message, from
 * a media id, from an existing item) by driving its interface as a user would and checking the
 * outcome. The fixture pushes each picker onto the test navigation controller, records every item
 * handed to the save callback, writes pick files under dir_/"picked" and keeps a fake PDF renderer
 * in place. Tests tap rows and sheet actions, feed file dialogs or picker callbacks, click cropper
 * buttons, then inspect what is presented, what mediaSelected() holds and the dataChanged and
 * captionChanged flags. Camera availability is forced off for each test unless a test turns it on.
 */
#include "VideoMaker.h"
#include "ViewersTestSupport.h"
#include "ui/AlertController.h"
#include "ui/Strings.h"
#include "viewers/AutoSingleLabelTableViewCell.h"
#include "viewers/DocumentPickerViewController.h"
#include "viewers/ImageCenteredNoButtonTableViewCell.h"
#include "viewers/ImageCropViewController.h"
#include "viewers/ImagePickerController.h"
#include "viewers/MyImageViewController.h"
#include "viewers/MyMediaPickerViewController.h"
#include "viewers/MyModifierStringViewController.h"
#include "viewers/MyPdfReaderViewController.h"
#include "viewers/MyVideoViewController.h"

#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using ui::AlertController;
using viewers::DocumentPickerViewController;
using viewers::ImageCropViewController;
using viewers::ImagePickerController;
using viewers_test::bytesOf;
using viewers_test::FakePdfRenderer;

// Turns the picker's shared bytes into a QImage so tests can compare pixel sizes. A null pointer
// yields a default QImage without being dereferenced, so a missing thumbnail fails the size check
// instead of crashing.
QImage decoded(const MyMedia::SharedBytes& bytes) {
    if (!bytes) return {};
    // QByteArrayView only views the buffer, and fromData detects the format from the bytes, so
    // PNG, BMP and rendered thumbnails all decode the same way.
    return QImage::fromData(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
}

// Fixture that owns the save log and the fake renderer, and resets the static camera override
// around each test.
class MediaPickerTest : public viewers_test::ViewersTest {
protected:
    MediaPickerTest() : renderer(std::make_shared<FakePdfRenderer>()) {
        // With no camera, the source sheet lists only library and document entries, and message
        // modes that need the camera open nothing, unless a test sets the override to true.
        ImagePickerController::setCameraAvailabilityOverride(false);
    }
    ~MediaPickerTest() override {
        // Clearing the static override back to nullopt keeps one test's camera setting from
        // reaching the next one.
        ImagePickerController::setCameraAvailabilityOverride(std::nullopt);
    }

    std::shared_ptr<MyMediaPickerViewController>
    push(std::shared_ptr<MyMediaPickerViewController> p) {
        // The callback is installed before the push, so every confirm that delivers an item lands
        // in saved, in order.
        p->setSavedPressed([this](std::shared_ptr<MyMedia> m) { saved.push_back(m); });
        nav->pushViewController(p, false);
        // Pumping lets the work done on appearance run before the test looks, such as message mode
        // opening its chooser.
        pump();
        return p;
    }
    template <class T> std::shared_ptr<T> presented() {
        // Gives null both when nothing is presented and when the presented controller is of
        // another type, so one ASSERT_TRUE covers both.
        return std::dynamic_pointer_cast<T>(nav->presentedViewController());
    }
    static QStringList titles(const AlertController& alert) {
        // Titles are kept in sheet order, so a list compared here lines up with the indexes later
        // passed to tapActionAtIndex.
        QStringList t;
        for (const auto& a : alert.actions())
            t << a.title;
        return t;
    }
    QString rowText(MyMediaPickerViewController& p, int section, int row) {
        auto* cell = p.tableView()->cellForRowAtIndexPath({section, row});
        if (auto* label = dynamic_cast<AutoSingleLabelTableViewCell*>(cell))
            return label->myLabel()->text();
        if (auto* image = dynamic_cast<ImageCenteredNoButtonTableViewCell*>(cell))
            return image->labelCaption()->text();
        return "<none>";
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        // The path is built again for the return value, so the caller gets the same location
        // writeFile used.
        viewers_test::writeFile(dir_ / "picked" / name, bytes);
        return dir_ / "picked" / name;
    }
    fs::path pictureFile(const std::string& name, int w, int h, QColor c, const char* format) {
        auto bytes = viewers_test::encodedPicture(w, h, c, format);
        // encodedPicture gives shared bytes, which are copied into a string because that is what
        // file() writes.
        return file(name, std::string(bytes->begin(), bytes->end()));
    }
    // Picks through the document picker as the user would, or (quicker: no file dialog) hands
    // the file to the picker's callback directly.
    void pickDocument(MyMediaPickerViewController& p, const fs::path& path,
                      bool viaPicker = false) {
        // Direct mode builds a throwaway document picker only to satisfy the delegate signature,
        // and skips both the dialog and the dismissal check.
        if (!viaPicker) {
            DocumentPickerViewController unshown({"pdf"});
            p.documentPickerDidPickDocumentsAtURLs(unshown, {path.string()});
            return;
        }
        p.openDocumentPicker(true);
        // Through the picker, the test also checks that the presented picker allows a single file
        // and lists its extensions in this exact order.
        auto documents = presented<DocumentPickerViewController>();
        ASSERT_TRUE(documents);
        EXPECT_FALSE(documents->allowsMultipleSelection());
        EXPECT_EQ(documents->extensions(), (QStringList{"pdf", "jpeg", "jpg", "png", "bmp"}));
        // Emitting filesSelected stands in for the user choosing a file. The pump lets the picker
        // process it, after which nothing may remain presented.
        documents->fileDialog()->filesSelected({QString::fromStdString(path.string())});
        pump();
        EXPECT_EQ(nav->presentedViewController(), nullptr);
    }

    // The fake renderer that PDF picks in these tests use for their first-page thumbnails, kept
    // for the whole test.
    viewers_test::Scoped<viewers::PdfPageRenderer, FakePdfRenderer> renderer;
    // Each item the picker passes to its save callback, in call order, so tests can count
    // deliveries.
    std::vector<std::shared_ptr<MyMedia>> saved;
};

// The longer side becomes 400 and the other side keeps the ratio, in float. For 3000 × 2000 the
// ratio is 1.5, giving 400 × 266.67. For 2000 × 3000 it gives 266.67 × 400. A 50 × 50 picture is
// enlarged to 400 × 400, so small sources are scaled up as well as down.
TEST(MediaThumbnailSize, TheLongerSideIs400InSinglePrecision) {
    QSizeF wide = viewers::mediaThumbnailSize(QSizeF(3000, 2000));
    EXPECT_FLOAT_EQ(float(wide.width()), 400.0f);
    EXPECT_FLOAT_EQ(float(wide.height()), 400.0f / 1.5f);
    QSizeF tall = viewers::mediaThumbnailSize(QSizeF(2000, 3000));
    EXPECT_FLOAT_EQ(float(tall.width()), (2000.0f / 3000.0f) * 400.0f);
    EXPECT_FLOAT_EQ(float(tall.height()), 400.0f);
    EXPECT_EQ(viewers::mediaThumbnailSize(QSizeF(50, 50)), QSizeF(400, 400));
}

TEST_F(MediaPickerTest, TitleAndButtonsFollowTheMode) {
    struct Case {
        std::shared_ptr<MyMediaPickerViewController> picker;
        const char* title;
        bool rightButton;
    };
    MyMedia existing;
    existing.caption = "Locandina";
    // Only message mode shows the right button, and only an existing item switches the title to
    // Modify. The confirm button reads the same in every mode.
    const Case cases[] = {
        {MyMediaPickerViewController::initForMessage("IMAGE"), "strlocMediaPicker_Title_Create",
         true},
        {MyMediaPickerViewController::initWithMediaId("m1"), "strlocMediaPicker_Title_Create",
         false},
        {MyMediaPickerViewController::initWithMedia(existing), "strlocMediaPicker_Title_Modify",
         false},
    };
    for (const auto& c : cases) {
        // Calling view() loads the widgets, so the title and buttons exist before they are read.
        c.picker->view();
        EXPECT_EQ(c.picker->pageTitle()->text(), ui::loc(c.title));
        EXPECT_EQ(c.picker->rightButton()->isVisibleTo(c.picker->view()), c.rightButton);
        EXPECT_EQ(c.picker->confirmButton()->text(), ui::loc("strlocConfirm"));
    }
    EXPECT_EQ(cases[1].picker->mediaSelected()->mediaId, "m1");
    EXPECT_EQ(cases[2].picker->mediaSelected()->caption, "Locandina");
    EXPECT_NE(cases[2].picker->mediaSelected().get(), &existing); // a copy, never the caller's
}

TEST_F(MediaPickerTest, TheTableShowsTheItemAndItsCaption) {
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    EXPECT_TRUE(nav->isNavigationBarHidden());
    auto* table = p->tableView();
    // Before any pick, section 0 has just the choose row and section 1 shows the caption
    // placeholder.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(rowText(*p, 0, 0), ui::loc("strlocMediaPicker_Media_Choose"));
    EXPECT_EQ(rowText(*p, 1, 0), ui::loc("strlocMediaPicker_Caption_PlaceHolder"));
    EXPECT_EQ(table->headerViewForSection(0)->text(), ui::loc("strlocMediaPicker_Media_Title"));

    // Picking adds the item row under the choose row, and the choose row's text changes to Modify.
    pickDocument(*p, pictureFile("foto.png", 60, 40, Qt::red, "PNG"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(rowText(*p, 0, 0), ui::loc("strlocMediaPicker_Media_Modify"));
    // The size in the interface's language (Italian here), in decimal multiples.
    const QString size = rowText(*p, 0, 1);
    // Accepts a positive whole number, an optional comma and decimals, then "byte" or "kB". A 60 ×
    // 40 PNG stays well under a megabyte.
    EXPECT_TRUE(QRegularExpression("^[1-9][0-9]*(,[0-9]+)? (byte|kB)$").match(size).hasMatch())
        << size.toStdString();
    EXPECT_EQ(size,
              QString::fromStdString(MyMedia::byteCountText(p->mediaSelected()->data->size())));
    auto rect = table->rectForRow({0, 1});
    ASSERT_TRUE(rect);
    // The second member of the pair rectForRow returns for the item row must be 200.
    EXPECT_EQ(rect->second, 200);
    viewers_test::snapshot(&window, "media_picker");
}

TEST_F(MediaPickerTest, TheSourceSheetOffersOnlyTheSourcesThereAre) {
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    // Tapping the choose row opens the untitled action sheet, the same one openDataPickerOptions
    // opens below.
    p->tableView()->tapRowAtIndexPath({0, 0});
    auto sheet = presented<AlertController>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), AlertController::Style::ActionSheet);
    EXPECT_FALSE(sheet->alertTitle());
    EXPECT_EQ(titles(*sheet), (QStringList{ui::loc("strlocAlertButtonCancel"),
                                           ui::loc("strlocMediaPicker_PickerMedia_Image"),
                                           ui::loc("strlocMediaPicker_PickerMedia_Video"),
                                           ui::loc("strlocMediaPicker_PickerMedia_Document")}));
    // Index 0 is Cancel, and it dismisses the sheet without presenting anything else.
    sheet->tapActionAtIndex(0);
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // With a camera, each type gains a shot entry right after its library entry, which moves
    // Document from index 3 to index 5.
    ImagePickerController::setCameraAvailabilityOverride(true);
    p->openDataPickerOptions();
    sheet = presented<AlertController>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(titles(*sheet), (QStringList{ui::loc("strlocAlertButtonCancel"),
                                           ui::loc("strlocMediaPicker_PickerMedia_Image"),
                                           ui::loc("strlocMediaPicker_PickerMedia_Image_Shot"),
                                           ui::loc("strlocMediaPicker_PickerMedia_Video"),
                                           ui::loc("strlocMediaPicker_PickerMedia_Video_Shot"),
                                           ui::loc("strlocMediaPicker_PickerMedia_Document")}));
    sheet->tapActionAtIndex(5);
    auto documents = presented<DocumentPickerViewController>();
    ASSERT_TRUE(documents);
    // Cancelling the document picker closes it and changes nothing.
    documents->fileDialog()->reject();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_FALSE(p->dataChanged());
}

TEST_F(MediaPickerTest, APictureFromTheLibraryIsCroppedThenKept) {
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    p->openDataPickerOptions();
    // Index 1 is Image only because the camera is off. With a camera the order is the one checked
    // in the previous test.
    presented<AlertController>()->tapActionAtIndex(1); // picture from the library
    auto library = presented<ImagePickerController>();
    ASSERT_TRUE(library);
    // The library picker is stored on the controller, which is what lets the same instance come
    // back below.
    EXPECT_EQ(library, p->imagePicker());
    EXPECT_EQ(library->sourceType(), ImagePickerController::SourceType::PhotoLibrary);
    ASSERT_TRUE(library->fileDialog());

    // The file dialog's choice goes through the picker, which makes way for the cropper.
    auto path = pictureFile("vacanza.png", 300, 200, Qt::blue, "PNG");
    // fileSelected is the dialog's single-file signal. The picker decodes the file and hands the
    // picture on to the cropper.
    library->fileDialog()->fileSelected(QString::fromStdString(path.string()));
    pump();
    auto cropper = presented<ImageCropViewController>();
    ASSERT_TRUE(cropper);
    // The cropper opens over the whole picture, with the ratio picker shown and the reset of the
    // ratio turned off.
    EXPECT_FALSE(cropper->resetAspectRatioEnabled());
    EXPECT_FALSE(cropper->aspectRatioPickerButtonHidden());
    EXPECT_EQ(cropper->image().size(), QSize(300, 200));
    EXPECT_EQ(cropper->cropRect(), QRect(0, 0, 300, 200));
    viewers_test::snapshot(&window, "image_cropper");

    // A 240 × 160 crop is what gets stored. Its thumbnail is 400 × (160 / 240 × 400) = 266.67,
    // which appears as 267.
    cropper->setCropRect(QRect(30, 20, 240, 160));
    cropper->doneButton()->click();
    pump();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    const auto& m = *p->mediaSelected();
    EXPECT_EQ(m.media_type, "IMAGE");
    EXPECT_EQ(decoded(m.data).size(), QSize(240, 160));
    EXPECT_EQ(decoded(m.thumbnail_data).size(), QSize(400, 267));
    EXPECT_EQ(m.thumbnail_width, 400);
    // Freshly picked data has no remote URLs, so both stay empty until something else sets them.
    EXPECT_EQ(m.data_url, "");
    EXPECT_EQ(m.thumbnail_url, "");
    EXPECT_TRUE(m.isDataValid());
    EXPECT_TRUE(p->dataChanged());
    EXPECT_EQ(p->tableView()->numberOfRowsInSection(0), 2);

    // The library picker is kept for the next pick.
    p->openImagePicker(false);
    EXPECT_EQ(presented<ImagePickerController>(), library);
    library->fileDialog()->reject();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(MediaPickerTest, CancellingTheCropperChangesNothing) {
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    p->openImagePicker(false);
    // pickImage hands over a picture directly, skipping the file dialog, to reach the cropper
    // quickly.
    presented<ImagePickerController>()->pickImage(viewers_test::picture(80, 60, Qt::red));
    auto cropper = presented<ImageCropViewController>();
    ASSERT_TRUE(cropper);
    cropper->cancelButton()->click();
    pump();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // After a cancel the item still has no data, and nothing counts as changed.
    EXPECT_FALSE(p->mediaSelected()->data);
    EXPECT_FALSE(p->dataChanged());
}

// The cropper is presented on its own, with no picker, so only its own ratio handling is tested.
TEST_F(MediaPickerTest, TheCropperKeepsAChosenRatio) {
    auto cropper = std::make_shared<ImageCropViewController>(
        ImageCropViewController::CroppingStyle::Default, viewers_test::picture(300, 200, Qt::red));
    nav->presentViewController(cropper, false);
    // A 1:1 ratio on a 300 × 200 picture gives the largest square that fits, 200 × 200.
    cropper->setAspectRatio(QSize(1, 1));
    EXPECT_EQ(cropper->cropRect().size(), QSize(200, 200));
    cropper->setCropRect(QRect(0, 0, 100, 100));
    // With the ratio reset off, Reset covers the picture again but keeps the square.
    cropper->setResetAspectRatioEnabled(false);
    cropper->resetButton()->click();
    EXPECT_EQ(cropper->cropRect().size(), QSize(200, 200));
    cropper->setResetAspectRatioEnabled(true);
    cropper->resetButton()->click();
    // With the reset of the ratio on, Reset restores the full 300 × 200 rectangle and clears the
    // chosen ratio.
    EXPECT_EQ(cropper->cropRect(), QRect(0, 0, 300, 200));
    EXPECT_FALSE(cropper->aspectRatio());
}

TEST_F(MediaPickerTest, AVideoFromTheLibraryKeepsItsBytesAndAStill) {
    auto video = dir_ / "picked" / "gita.mov";
    fs::create_directories(video.parent_path());
    auto error = viewers_test::makeVideo(video, 320, 240, {Qt::red, Qt::green}, 1.5);
    // makeVideo returns an error text. rfind with position 0 is a prefix test, so only a missing
    // encoder skips the test and any other error fails it.
    if (error && error->rfind("no encoder", 0) == 0) GTEST_SKIP() << *error;
    ASSERT_FALSE(error) << *error;
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    p->openVideoPicker(true);
    auto library = presented<ImagePickerController>();
    ASSERT_TRUE(library);
    EXPECT_EQ(library, p->videoPicker());
    EXPECT_TRUE(library->picksMovies());
    // Picks from the library use Low quality, while the camera in message mode uses Medium.
    EXPECT_EQ(library->videoQuality(), ImagePickerController::QualityType::Low);
    // pickFile hands over the movie path without going through a dialog.
    library->pickFile(QString::fromStdString(video.string()));
    pump();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    const auto& m = *p->mediaSelected();
    EXPECT_EQ(m.media_type, "VIDEO");
    ASSERT_TRUE(m.data);
    // The movie's bytes are kept as they are, so their count matches the file on disk.
    EXPECT_EQ(m.data->size(), fs::file_size(video));
    // The still at one second, 320 × 240 scaled so its longer side is 400.
    QImage still = decoded(m.thumbnail_data);
    // 320 × 240 has ratio 4:3, so the longer side of 400 gives 400 × 300. A strong green at the
    // centre shows the still is taken from the later colour and not the opening red.
    EXPECT_EQ(still.size(), QSize(400, 300));
    EXPECT_GT(still.pixelColor(200, 150).green(), 180);
    EXPECT_TRUE(p->dataChanged());

    // It opens in the video player.
    p->tableView()->tapRowAtIndexPath({0, 1});
    EXPECT_TRUE(presented<MyVideoViewController>());
}

TEST_F(MediaPickerTest, DocumentsArePdfsOrPictures) {
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    // The caption is set first so the test can see which kinds of pick keep it.
    p->mediaSelected()->caption = "Didascalia";

    // A picture file is kept without cropping, and the caption stays.
    pickDocument(*p, pictureFile("scan.BMP", 90, 30, Qt::green, "BMP"), true);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(p->mediaSelected()->media_type, "IMAGE");
    EXPECT_EQ(decoded(p->mediaSelected()->thumbnail_data).size(), QSize(400, 133));
    EXPECT_EQ(p->mediaSelected()->caption, "Didascalia");

    // A PDF (its extension in capitals) takes the file name as caption and its first page as
    // thumbnail.
    pickDocument(*p, file("Programma.PDF", viewers_test::fakePdf(2)));
    const auto& m = *p->mediaSelected();
    EXPECT_EQ(m.media_type, "PDF");
    EXPECT_EQ(m.caption, "Programma.PDF");
    EXPECT_EQ(std::string(m.data->begin(), m.data->end()), viewers_test::fakePdf(2));
    EXPECT_EQ(decoded(m.thumbnail_data).size(), QSize(400, 600));
    EXPECT_EQ(m.data_url, "");
    EXPECT_TRUE(p->dataChanged());
}

TEST_F(MediaPickerTest, UnusableDocumentsAreRefusedWithAMessage) {
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    // Refused cases: an unlisted extension, a file with no extension (even though its content is a
    // PDF), a missing file and an empty PDF.
    const fs::path refused[] = {file("note.txt", "testo"),
                                file("programma", viewers_test::fakePdf(1)),
                                dir_ / "picked" / "missing.pdf", file("empty.pdf", "")};
    for (const auto& path : refused) {
        pickDocument(*p, path);
        auto alert = presented<AlertController>();
        ASSERT_TRUE(alert) << path;
        EXPECT_EQ(alert->alertTitle(), ui::loc("strlocAlertErrorTitle"));
        EXPECT_EQ(alert->message(), ui::loc("strlocMediaPicker_Document_Error"));
        // Index 0 dismisses the error alert, so the next pick starts with nothing presented.
        alert->tapActionAtIndex(0);
        EXPECT_FALSE(p->mediaSelected()->data) << path;
    }
    // A picture file that does not decode changes nothing and says nothing.
    pickDocument(*p, file("rotta.png", "not a png"));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_FALSE(p->mediaSelected()->data);
    EXPECT_FALSE(p->dataChanged());
    // An empty pick changes nothing.
    DocumentPickerViewController unshown({"pdf"});
    // An empty list of URLs is ignored.
    p->documentPickerDidPickDocumentsAtURLs(unshown, {});
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_FALSE(p->dataChanged());
}

TEST_F(MediaPickerTest, TheCaptionIsEditedInTheTextEditor) {
    MyMedia existing;
    existing.caption = "Locandina";
    existing.setNewData(bytesOf("data"));
    auto p = push(MyMediaPickerViewController::initWithMedia(existing));
    // The caption row pushes the editor onto the navigation stack instead of presenting it, so the
    // test reads topViewController.
    p->tableView()->tapRowAtIndexPath({1, 0});
    auto editor =
        std::dynamic_pointer_cast<MyModifierStringViewController>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->inputField()->toPlainText(), "Locandina");
    EXPECT_EQ(editor->labelTitle()->text(), ui::loc("strlocMediaPicker_Caption_PlaceHolder"));
    EXPECT_EQ(editor->pageTitle()->text(), ui::loc("strlocMediaPicker_Caption_Title"));

    // Saving the same caption is no change.
    editor->savePressed();
    EXPECT_EQ(nav->topViewController(), p);
    EXPECT_FALSE(p->captionChanged());
    EXPECT_TRUE(nav->isNavigationBarHidden());

    p->openCaptionEditor();
    editor = std::dynamic_pointer_cast<MyModifierStringViewController>(nav->topViewController());
    editor->inputField()->setPlainText("Locandina del corso");
    editor->savePressed();
    // A different text sets the flag and updates both the picker's copy and the caption row.
    EXPECT_TRUE(p->captionChanged());
    EXPECT_EQ(p->mediaSelected()->caption, "Locandina del corso");
    EXPECT_EQ(rowText(*p, 1, 0), "Locandina del corso");
    EXPECT_EQ(existing.caption, "Locandina"); // the caller's item is untouched
}

TEST_F(MediaPickerTest, BackLeavesAtOnceOnlyWhenThereIsNothingToLose) {
    MyMedia existing;
    existing.setNewData(bytesOf("data"));
    auto p = push(MyMediaPickerViewController::initWithMedia(existing));
    // Existing data with no edits leaves nothing to save, so Back pops to root without asking.
    EXPECT_FALSE(p->isSomethingToSave());
    p->onClick_Back();
    EXPECT_EQ(nav->topViewController(), root);

    p = push(MyMediaPickerViewController::initWithMedia(existing));
    p->openCaptionEditor();
    std::dynamic_pointer_cast<MyModifierStringViewController>(nav->topViewController())
        ->inputField()
        ->setPlainText("Nuova");
    std::dynamic_pointer_cast<MyModifierStringViewController>(nav->topViewController())
        ->savePressed();
    // The back button is found by its object name, to show that the real button takes the same
    // path as onClick_Back.
    p->view()->findChild<QPushButton*>("backButton")->click();
    auto confirm = presented<AlertController>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->preferredStyle(), AlertController::Style::Alert);
    EXPECT_EQ(confirm->alertTitle(), ui::loc("strlocConfirmClose"));
    EXPECT_EQ(confirm->message(), ui::loc("strlocConfirmCloseMessage"));
    // Cancel comes first and stays on the picker. The second action leaves without ever calling
    // the save callback.
    EXPECT_EQ(titles(*confirm),
              (QStringList{ui::loc("strlocAlertButtonCancel"), ui::loc("strlocConfirmClose")}));
    EXPECT_EQ(confirm->tintColor(), QColor(Qt::blue));
    confirm->tapActionAtIndex(0); // stay
    EXPECT_EQ(nav->topViewController(), p);
    p->onClick_Back();
    presented<AlertController>()->tapActionAtIndex(1); // leave, without saving
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(saved.empty());
}

TEST_F(MediaPickerTest, ConfirmNeedsDataAndAChange) {
    // A new item with a caption but no data: back leaves at once, confirm asks for a document.
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    // A caption alone does not count as something to save, so Confirm asks for a document and Back
    // still leaves at once.
    p->mediaSelected()->caption = "Solo testo";
    p->confirmButton()->click();
    auto alert = presented<AlertController>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), ui::loc("strlocMediaPicker_Error_NoDocumentSelected"));
    alert->tapActionAtIndex(0);
    EXPECT_FALSE(p->isSomethingToSave());
    p->onClick_Back();
    EXPECT_EQ(nav->topViewController(), root);

    // Data but no change: nothing happens.
    MyMedia existing;
    existing.setNewData(bytesOf("data"));
    p = push(MyMediaPickerViewController::initWithMedia(existing));
    // Data that has not changed makes Confirm do nothing at all: no alert, no callback, no pop.
    p->confirmButton()->click();
    EXPECT_EQ(nav->topViewController(), p);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(saved.empty());

    // A change: the item goes to the callback once and the picker leaves.
    pickDocument(*p, file("nuovo.pdf", viewers_test::fakePdf(1)));
    p->confirmButton()->click();
    ASSERT_EQ(saved.size(), 1u);
    // The callback receives the picker's own shared item, not a copy, and it carries the PDF's
    // file name as its caption.
    EXPECT_EQ(saved.front(), p->mediaSelected());
    EXPECT_EQ(saved.front()->caption, "nuovo.pdf");
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(MediaPickerTest, TheItemOpensInTheViewerOfItsType) {
    // A fake reader opener is kept in place for this test so the PDF case stays in the test
    // process.
    auto opener = viewers_test::Scoped<PdfReaderOpener, viewers_test::FakeReaderOpener>(
        std::make_shared<viewers_test::FakeReaderOpener>());
    auto p = push(MyMediaPickerViewController::initWithMediaId("m1"));
    p->mediaSelected()->setNewData(viewers_test::encodedPicture(20, 20, Qt::red));
    p->mediaSelected()->media_type = "IMAGE";
    p->openMediaSelected();
    // A picture is presented inside its own navigation controller, with the image viewer on top.
    auto viewerNav = presented<ui::NavigationController>();
    ASSERT_TRUE(viewerNav);
    EXPECT_TRUE(std::dynamic_pointer_cast<MyImageViewController>(viewerNav->topViewController()));
    nav->dismissViewControllerAnimated(false);

    p->mediaSelected()->setNewData(bytesOf(viewers_test::fakePdf(1)));
    p->mediaSelected()->media_type = "PDF";
    p->openMediaSelected();
    // The PDF reader needs a pump before its host is presented.
    pump();
    EXPECT_TRUE(MyPdfReaderViewController::hostOf(nav->presentedViewController()));
    nav->dismissViewControllerAnimated(false);

    // These types have no viewer here, so opening one presents nothing.
    for (const char* type : {"PPT", "XLS", "OTHER", "AUDIO"}) {
        p->mediaSelected()->media_type = type;
        p->openMediaSelected();
        EXPECT_EQ(nav->presentedViewController(), nullptr) << type;
    }
}

TEST_F(MediaPickerTest, MessageModeOpensItsChooserOnTheFirstAppearanceOnly) {
    ImagePickerController::setCameraAvailabilityOverride(true);
    // The second argument asks for the chooser on appearance. With a camera, a video message opens
    // the camera video picker at Medium quality.
    auto p = push(MyMediaPickerViewController::initForMessage("VIDEO", true));
    auto camera = presented<ImagePickerController>();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera, p->videoPicker());
    EXPECT_EQ(camera->sourceType(), ImagePickerController::SourceType::Camera);
    EXPECT_EQ(camera->videoQuality(), ImagePickerController::QualityType::Medium);
    // The preload type is cleared once it is used, which is what keeps later appearances from
    // opening the chooser again.
    EXPECT_FALSE(p->mediaTypeToPreload());
    camera->cancel();
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // Appearing again opens nothing.
    auto other = std::make_shared<ui::ViewController>();
    // Pushing and popping another controller makes the picker appear again, and this time nothing
    // may be presented.
    nav->pushViewController(other, false);
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    pump();
}

TEST_F(MediaPickerTest, MessageModeWithoutACameraOpensNothing) {
    testing_support::LogCapture log;
    auto p = push(MyMediaPickerViewController::initForMessage("IMAGE", true));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // Asking to shoot a picture with no camera only logs and presents nothing.
    EXPECT_TRUE(log.contains("MyMediaPickerViewController: no camera to shoot a picture with"));
    // Other types: the library, the documents, or nothing.
    auto q = push(MyMediaPickerViewController::initForMessage("OTHER"));
    // OTHER goes straight to the document picker. AUDIO opens nothing, yet its preload type is
    // still cleared.
    EXPECT_TRUE(presented<DocumentPickerViewController>());
    nav->dismissViewControllerAnimated(false);
    auto r = push(MyMediaPickerViewController::initForMessage("AUDIO"));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_FALSE(r->mediaTypeToPreload());
}

} // namespace
