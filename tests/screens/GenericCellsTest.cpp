/*
 * Tests table cells one by one, with no screen around them. A table makes a cell from the class
 * registered under a reuse identifier. A search switch cell is set without signalling. Image cells
 * show media only once a thumbnail's bytes decode. Each test builds its own widgets on the UI test
 * fixture, and the image tests use a small PNG encoded in memory.
 */
#include "../ui/UiTestSupport.h"
#include "screens/ImageCenteredTableViewCell.h"
#include "screens/LabelDescriptionTableViewCell.h"
#include "screens/LabelTitleTableViewCell.h"
#include "screens/MySearchSwitchTableViewCell.h"
#include "ui/TableView.h"
#include "viewers/AutoSingleLabelTableViewCell.h"
#include "viewers/ImageCenteredNoButtonTableViewCell.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Encodes an 8 by 4 red image as PNG into a byte array and returns those bytes as shared,
// read-only media data, so the cells get real picture bytes to decode.
MyMedia::SharedBytes pngBytes() {
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return std::make_shared<const MyMedia::Bytes>(out.begin(), out.end());
}

class GenericCellsTest : public ui_test::UiTest {};

TEST_F(GenericCellsTest, CellsComeFromTheirInterfaceFilesByReuseIdentifier) {
    ui::TableView table;
    table.registerClass<AutoSingleLabelTableViewCell>("cellAutoIdentifier");
    table.registerClass<LabelTitleTableViewCell>("title");
    auto* cell = dynamic_cast<AutoSingleLabelTableViewCell*>(
        table.dequeueReusableCell("cellAutoIdentifier"));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->cView(), nullptr);
    cell->setMyLabelText("<b>Cardiologia</b>");
    EXPECT_EQ(cell->myLabel()->text(), "<b>Cardiologia</b>");
    // The label shows markup as literal text, so the bold tags stay visible characters and are not
    // rendered as formatting.
    EXPECT_EQ(cell->myLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(cell->reuseIdentifier(), "cellAutoIdentifier");
    EXPECT_NE(dynamic_cast<LabelTitleTableViewCell*>(table.dequeueReusableCell("title")), nullptr);
}

TEST_F(GenericCellsTest, SwitchIsSetWithoutReportingAChange) {
    MySearchSwitchTableViewCell cell;
    int toggled = 0;
    // Counts every toggled signal, so the next lines can prove that setSwitchValue checks the box
    // while the signal stays quiet.
    QObject::connect(cell.switchButton(), &QCheckBox::toggled, [&] { ++toggled; });
    cell.setSwitchValue(true);
    EXPECT_TRUE(cell.switchButton()->isChecked());
    EXPECT_EQ(toggled, 0);
    cell.setMyLabelText("Tutte le notifiche");
    EXPECT_EQ(cell.myLabel()->text(), "Tutte le notifiche");
}

TEST_F(GenericCellsTest, MediaIsShownOnlyWhenItHasAThumbnail) {
    ImageCenteredNoButtonTableViewCell cell;
    MyMedia media;
    media.caption = "Locandina";
    cell.setMedia(media);
    // Media with a caption but no thumbnail shows neither a picture nor its caption.
    EXPECT_FALSE(cell.imageV()->hasImage());
    EXPECT_TRUE(cell.labelCaption()->text().isEmpty());
    media.thumbnail_data = pngBytes();
    cell.setMedia(media);
    EXPECT_TRUE(cell.imageV()->hasImage());
    EXPECT_EQ(cell.labelCaption()->text(), "Locandina");

    ImageCenteredTableViewCell kept;
    auto screen = std::make_shared<ui::ViewController>();
    kept.setMedia(media, screen);
    EXPECT_EQ(kept.viewController(), screen);
    EXPECT_EQ(kept.data().size(), static_cast<qsizetype>(media.thumbnail_data->size()));
    // setImageData returns false for bytes that do not decode, and the next line checks that the
    // picture shown before stays.
    EXPECT_FALSE(kept.imageV()->setImageData("not a picture"));
    EXPECT_TRUE(kept.imageV()->hasImage()); // bytes that are no picture leave what was shown
}

} // namespace
