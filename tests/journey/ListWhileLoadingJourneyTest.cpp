// A user does not wait for a big list to be read: the search field takes the click and the text
// over the loading overlay and filters the courses when they come, and the filter screen opened
// meanwhile shows the courses' counts once they are there. The catalogue holds more FAD courses
// than a list reads at once, and the background read is held back until the user has acted.
#include "JourneySupport.h"
#include "support/HeldQueue.h"
#include "sync/SampleCatalogue.h"
#include "ui/ProgressOverlay.h"
#include "ui/Strings.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <QWidget>
#include <fstream>

namespace journey {
namespace {

constexpr int kAdded = 260;
const QString kAddedCity = QStringLiteral("Borgoprova");

class ListWhileLoadingJourney : public JourneyTest {
protected:
    ~ListWhileLoadingJourney() override { release(); }

    // The sample catalogue with kAdded more FAD courses on offer ("Corso aggiunto N", held in
    // kAddedCity), installed before the app first starts.
    void addCourses() {
        const auto file = SampleCatalogue::installedFile();
        ASSERT_FALSE(SampleCatalogue::install(file).has_value());
        platform::Json tree = catalogueTree();
        auto& posts = tree["prod"]["wp"]["posts"]["post"];
        const platform::Json model = posts["1401"]; // a FAD course running now
        ASSERT_TRUE(model.is_object());
        for (int i = 0; i < kAdded; ++i) {
            const int id = 90000 + i;
            platform::Json post = model;
            post["ID"] = id;
            post["post_title"] = "Corso aggiunto " + std::to_string(i);
            post["fields"]["citta"] = kAddedCity.toStdString();
            posts[std::to_string(id)] = post;
        }
        std::ofstream(file) << platform::json::dump(tree);
    }
    // From now on the app's background work waits until release().
    void holdBackgroundWork() {
        ASSERT_TRUE(waitUntilIdle());
        pool_ = std::exchange(platform::current().background, held_);
    }
    void release() {
        if (!pool_) return;
        platform::current().background = pool_;
        held_->releaseTo(*std::exchange(pool_, nullptr));
    }
    bool loadingOverlayShown() const {
        for (auto* o : window()->findChildren<ui::ProgressOverlay*>())
            if (o->isVisible() && o->isShown() && o->labelText() == ui::loc("strlocEvents_Loading"))
                return true;
        return false;
    }

    std::shared_ptr<testing_support::HeldQueue> held_ =
        std::make_shared<testing_support::HeldQueue>();
    std::shared_ptr<platform::Queue> pool_;
};

TEST_F(ListWhileLoadingJourney, TextTypedWhileTheCoursesAreReadFiltersThemWhenTheyCome) {
    ASSERT_NO_FATAL_FAILURE(addCourses());
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(holdBackgroundWork());
    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return loadingOverlayShown(); }))
        << "the read is held: the list says it loads";
    EXPECT_TRUE(visibleRows().isEmpty());

    // The overlay covers the rows only: the field takes the click and the keys.
    ASSERT_TRUE(tapNamed("searchField"));
    type("aggiunto 12");
    EXPECT_EQ(fieldText("searchField"), "aggiunto 12");

    release();
    ASSERT_TRUE(eventually([&] { return !loadingOverlayShown() && !visibleRows().isEmpty(); }));
    QStringList expected;
    for (int i : {12, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129})
        expected << "Corso aggiunto " + QString::number(i);
    // The first courses read come first, narrowed by the text; every course follows.
    eventually([&] { return allRows().size() >= expected.size(); });
    const QStringList rows = allRows();
    ASSERT_EQ(rows.size(), expected.size()) << rows.join("\n").toStdString();
    for (const auto& row : rows) {
        bool known = false;
        for (const auto& title : expected)
            known = known || row.contains(title + " |") || row.endsWith(title);
        EXPECT_TRUE(known) << row.toStdString();
    }
    EXPECT_EQ(fieldText("searchField"), "aggiunto 12");
}

TEST_F(ListWhileLoadingJourney, FiltersAskedForWhileTheCoursesAreReadShowTheirCountsOnceTheyCome) {
    ASSERT_NO_FATAL_FAILURE(addCourses());
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(holdBackgroundWork());
    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tap("Filtri"));
    ASSERT_TRUE(waitForTitle("Filtri"));
    ASSERT_TRUE(tapRow("Scegli le città"));

    // No city list over no courses: the screen says it waits for them.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(screenTitle(), "Filtri");
    EXPECT_TRUE(loadingOverlayShown());

    release();
    const QString wanted = kAddedCity + " (" + QString::number(kAdded) + ")";
    ASSERT_TRUE(eventually([&] { return screenTitle() != "Filtri"; })) << "the cities never opened";
    QWidget* row = scrollTableUntil([&] { return findText(wanted); });
    EXPECT_NE(row, nullptr) << "no \"" << wanted.toStdString() << "\" among the cities";
}

} // namespace
} // namespace journey
