// The cards' pictures and a list's first frame, on the app's real screens offscreen: "Corsi FAD"
// over 200 courses whose 768 × 432 JPEG pictures are in the store, seen for the first time (no
// picture scaled before), against "Corsi RES" over 200 courses whose pictures have not come (their
// entries have an address and no bytes), in the same run:
// - the main thread's time from the click to the list's first painted frame with rows, over the
//   same without pictures, as a ratio, and over one 16 ms frame;
// - beside them, the time from the click until every card in view shows its picture.
#include "ScreensBench.h"
#include "model/MyMedia.h"
#include "screens/MyEventTableViewCell.h"
#include "screens/MyEventsListViewController.h"
#include "store/MyCoreDataManager.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Style.h"
#include "ui/TableView.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using Clock = std::chrono::steady_clock;
using bench::kFrameMs;
using bench::median;
using bench::millis;
using bench::pump;

namespace {

constexpr int kCourses = 200;

struct Figures {
    std::vector<double> withPictures, without, picturesShown;
};
Figures gFigures;

// A photograph-like picture: gradients and shapes, so that it encodes and decodes at a real cost.
MyMedia::SharedBytes coursePicture(int id) {
    QImage image(768, 432, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 768, 432);
    sky.setColorAt(0, QColor::fromHsv((id * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((id * 37 + 140) % 360, 200, 90));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv((id * 13 + i * 29) % 360, 160, 60 + (i * 23) % 190));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint((i * 97 + id * 11) % 768, (i * 53 + id * 7) % 432), 20 + i % 50,
                      14 + (i * 3) % 40);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return std::make_shared<const MyMedia::Bytes>(bytes.begin(), bytes.end());
}

// Notes the first paint of the shown list's viewport with rows.
class Paints : public QObject {
public:
    explicit Paints(ui::NavigationController& nav) : nav_(nav) {}
    std::optional<Clock::time_point> withRows;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || withRows) return false;
        auto list = std::dynamic_pointer_cast<MyEventsListViewController>(nav_.topViewController());
        if (!list || !list->isViewLoaded() || watched != list->tableView()->viewport())
            return false;
        if (list->tableView()->numberOfSections() > 0) withRows = Clock::now();
        return false;
    }

private:
    ui::NavigationController& nav_;
};

void BM_ListPictures(benchmark::State& state) {
    bench::AppScene scene(false);
    auto& loop = scene.loop;
    bench::AppScene::addKinds();
    {
        MyCoreDataManager::SaveGroup group;
        // The same courses twice: FAD ones with their pictures, RES ones whose pictures have not
        // come.
        for (int i = 1; i <= 2 * kCourses; ++i) {
            const bool fad = i <= kCourses;
            bench::AppScene::addCourse(i, bench::dayText(i % 100), bench::dayText(i % 100 + 2),
                                       fad ? bench::kFAD : bench::kRES,
                                       fad ? coursePicture(i) : nullptr);
        }
    }

    {
        bench::HomeWindow shown(scene);
        auto& nav = shown.nav;
        auto* fad = shown.button("btnEventiFAD");
        auto* res = shown.button("btnEventiRES");
        if (!fad || !res) {
            state.SkipWithError("the home screen has no FAD or RES button");
            return;
        }
        Paints paints(*nav);
        qApp->installEventFilter(&paints);
        auto back = [&] {
            nav->popToRootViewControllerAnimated(false);
            for (int i = 0; i < 5; ++i)
                pump(loop);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Opens a list; the main thread's time to its first frame with rows, or none.
        auto open = [&](QPushButton* button) -> std::optional<double> {
            paints.withRows.reset();
            const auto tap = Clock::now();
            button->click();
            while (!paints.withRows && Clock::now() < tap + std::chrono::seconds(30))
                pump(loop);
            if (!paints.withRows) return std::nullopt;
            return millis(*paints.withRows - tap);
        };
        auto cardsShowPictures = [&] {
            auto list =
                std::dynamic_pointer_cast<MyEventsListViewController>(nav->topViewController());
            if (!list) return false;
            int cards = 0;
            for (auto* cell : list->tableView()->visibleCells())
                if (auto* card = qobject_cast<MyEventTableViewCell*>(cell);
                    card && card->isVisible()) {
                    if (!card->eventImage()->hasImage()) return false;
                    ++cards;
                }
            return cards > 0;
        };
        // Once, so that what is made only once (cells, fonts) is paid by neither case.
        open(res);
        back();

        for (auto _ : state) {
            ui::ImageView::forgetScaledPictures();
            const auto tap = Clock::now();
            const auto first = open(fad);
            if (!first) {
                state.SkipWithError("the list with pictures was never painted with rows");
                break;
            }
            while (!cardsShowPictures() && Clock::now() < tap + std::chrono::seconds(30))
                pump(loop);
            if (!cardsShowPictures()) {
                state.SkipWithError("the cards never showed their pictures");
                break;
            }
            gFigures.picturesShown.push_back(millis(Clock::now() - tap));
            gFigures.withPictures.push_back(*first);
            back();
            const auto without = open(res);
            if (!without) {
                state.SkipWithError("the list without pictures was never painted with rows");
                break;
            }
            gFigures.without.push_back(*without);
            back();
        }
        qApp->removeEventFilter(&paints);
    }
    state.counters["first_frame_ms"] = median(gFigures.withPictures);
    state.counters["without_pictures_ms"] = median(gFigures.without);
    state.counters["pictures_shown_ms"] = median(gFigures.picturesShown);
}
BENCHMARK(BM_ListPictures)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Figures& f = gFigures;
    if (!f.withPictures.empty() && !f.without.empty()) {
        const double with = median(f.withPictures), without = median(f.without);
        std::printf("\"Corsi FAD\", %d courses with 768 x 432 JPEG pictures never shown before: "
                    "click to the list's first frame on the main thread %.1f ms (worst %.1f); the "
                    "same list without pictures %.1f ms; ratio %.2f (goal <= 1.2); one frame "
                    "%.0f ms, ratio %.2f\n",
                    kCourses, with, *std::max_element(f.withPictures.begin(), f.withPictures.end()),
                    without, with / std::max(without, 1e-9), kFrameMs, with / kFrameMs);
        std::printf("  click to every card in view showing its picture: %.1f ms\n",
                    median(f.picturesShown));
    }
    benchmark::Shutdown();
    return 0;
}
