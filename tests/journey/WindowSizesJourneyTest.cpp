// A user walks the catalogue in a small phone's window, a phone's and a maximised desktop one:
// the home, a kind's list, a course, its description, the contacts. Pictures keep their
// proportions whole, the home's title lines up with its tiles, the screen bar keeps a phone's
// spacing, every screen is white and links are in the action colour. With ECM_SNAPSHOT_DIR set,
// each screen is left there as <dir>/sizes-<screen>-<width>x<height>.png.
#include "JourneySupport.h"
#include "ui/ImageView.h"
#include "ui/ReadableWidth.h"
#include "ui/Style.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSize>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace journey {
namespace {

constexpr double kPictureAspect = 9.0 / 16.0;

class WindowSizesJourney : public JourneyTest {
protected:
    void snapshot(const QString& screen) {
        const char* dir = std::getenv("ECM_SNAPSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(QString::fromUtf8(dir));
        window()->grab().save(QStringLiteral("%1/sizes-%2-%3x%4.png")
                                  .arg(QString::fromUtf8(dir), screen)
                                  .arg(window()->width())
                                  .arg(window()->height()));
    }

    QRect inWindow(const QWidget* w) const {
        return QRect(w->mapTo(window(), QPoint(0, 0)), w->size());
    }

    // A picture shown whole: its area has the pictures' proportions.
    static void expectProportions(const QWidget* picture, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_GT(picture->width(), 0);
        EXPECT_NEAR(picture->height(), picture->width() * kPictureAspect, 1.5)
            << picture->width() << " × " << picture->height();
    }

    // The five items of the screen bar keep a phone's spacing, centred in the window.
    void expectScreenBarOfAPhone() {
        std::vector<int> centres;
        for (const char* name :
             {"btnFacebook", "btnLinkedin", "btnInstagram", "btnSettings", "btnInfo"}) {
            QWidget* item = findNamed(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            centres.push_back(inWindow(item).center().x());
        }
        for (std::size_t i = 1; i < centres.size(); ++i)
            EXPECT_LE(centres[i] - centres[i - 1], ui::kPhoneWidth / 4)
                << "screen bar items " << centres[i] - centres[i - 1] << " px apart";
        EXPECT_NEAR((centres.front() + centres.back()) / 2.0, window()->width() / 2.0, 3);
    }
};

TEST_F(WindowSizesJourney, PicturesTitlesBarsAndColoursHoldInEveryWindow) {
    startApp();
    for (const QSize size : {QSize(320, 568), QSize(390, 844), QSize(1280, 1024)}) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()).toStdString());
        window()->resize(size);
        ASSERT_TRUE(eventually([&] { return topScreen() && topScreen()->size() == size; }));
        ASSERT_TRUE(waitUntilIdle());

        // The home: its title over its tiles.
        snapshot("home");
        QWidget* title = findNamed("titleLabel");
        QWidget* firstTile = findNamed("btnEventiFAD");
        ASSERT_TRUE(title && firstTile);
        EXPECT_LE(std::abs(inWindow(title).left() - inWindow(firstTile).left()), 8)
            << "the home's title is not over its tiles";

        // A kind's list: cards with whole pictures and whole captions.
        ASSERT_TRUE(tap("Corsi FAD"));
        ASSERT_TRUE(eventually([&] { return table() && !table()->visibleCells().empty(); }));
        ASSERT_TRUE(waitUntilIdle());
        snapshot("list");
        expectScreenBarOfAPhone();
        for (ui::TableViewCell* card : table()->visibleCells()) {
            auto* picture = card->findChild<ui::ImageView*>("eventImage");
            ASSERT_NE(picture, nullptr);
            expectProportions(picture, "a card's picture");
            for (auto* label : card->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty()) continue;
                EXPECT_GE(label->mapTo(card, QPoint(0, 0)).x(), 0)
                    << label->objectName().toStdString() << " starts left of its card";
                EXPECT_GE(label->width(), label->minimumSizeHint().width())
                    << label->objectName().toStdString() << " is cut";
            }
        }

        // A course: its picture whole (or given up in a short window), its description's links
        // in the action colour.
        ASSERT_TRUE(click(table()->visibleCells().front()));
        ASSERT_TRUE(eventually([&] { return findNamed("tabRationalButton") != nullptr; }));
        ASSERT_TRUE(waitUntilIdle());
        snapshot("course");
        if (QWidget* picture = findNamed("eventImage")) {
            expectProportions(picture, "the course's picture");
            EXPECT_LE(inWindow(picture).bottom(), inWindow(findNamed("eventTitle")).top());
        } else {
            EXPECT_LT(size.height(), 620) << "a tall window gave up the course's picture";
        }
        ASSERT_TRUE(tapNamed("tabRationalButton"));
        QWidget* description = nullptr;
        ASSERT_TRUE(eventually([&] { return (description = findNamed("rational")) != nullptr; }));
        EXPECT_EQ(description->palette().color(QPalette::Link), ui::actionColor());
        snapshot("course-description");
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("EVENTI"));
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Catalogo ECM"));

        // The contacts are white like every screen, beside their text too.
        ASSERT_TRUE(tap("Info"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
        ASSERT_TRUE(tapRow("Contatti"));
        ASSERT_TRUE(waitForTitle("Contatti"));
        ASSERT_TRUE(waitUntilIdle());
        snapshot("contacts");
        QWidget* content = findNamed("pageContent");
        ASSERT_NE(content, nullptr);
        const QRect area = inWindow(content);
        const QImage shot = window()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(area.right() - 3, area.top() + 3), QColor(Qt::white));
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    }
}

} // namespace
} // namespace journey
