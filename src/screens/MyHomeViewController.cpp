#include "screens/MyHomeViewController.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "screens/CoreAccess.h"
#include "screens/ScreenBar.h"
#include "screens/ScreenDirectory.h"
#include "ui/NavigationController.h"
#include "ui/PlainText.h"
#include "ui/PostToMain.h"
#include "ui/Strings.h"
#include "ui/ViewAdditions.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

using screen_directory::Screen;

namespace {

// The kind's badge on its tile: the kind's letters on a rounded square of the application colour.
QIcon kindBadge(const QString& kind) {
    const int side = 96;
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#e30a0a"));
    p.drawRoundedRect(QRectF(0, 0, side, side), 22, 22);
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, kind);
    return QIcon(pm);
}

// A tile shows its whole text in any window from the smallest up: a line too wide for the tile
// goes on to further lines, indented as its first, so the tile is never wider than the window.
class TileText : public QObject {
public:
    explicit TileText(QPushButton* button) : QObject(button), button_(button) {
        takeText();
        // The layout gives the tile the window's width; its text follows that width.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        const auto type = e->type();
        if (type == QEvent::Resize || type == QEvent::FontChange || type == QEvent::StyleChange)
            fit();
        return false;
    }

private:
    void takeText() {
        full_ = button_->text();
        shown_ = full_;
        button_->setProperty("ecmTitle", full_);
    }
    int room() const {
        QStyleOptionButton opt;
        opt.initFrom(button_);
        opt.text = full_;
        opt.icon = button_->icon();
        opt.iconSize = button_->iconSize();
        int width =
            button_->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button_).width();
        if (!opt.icon.isNull()) width -= opt.iconSize.width() + 4;
        return width;
    }
    void fit() {
        // A text set since (a new language) is the tile's text from now on.
        if (button_->text() != shown_) takeText();
        const QFontMetrics fm = button_->fontMetrics();
        const int width = room();
        QStringList lines;
        for (const QString& paragraph : full_.split('\n')) {
            qsizetype start = 0;
            while (start < paragraph.size() && paragraph.at(start) == ' ')
                ++start;
            const QString indent = paragraph.left(start);
            const int available = std::max(1, width - fm.horizontalAdvance(indent));
            for (const QString& line : ui::wrappedLines(paragraph.mid(start), fm, available))
                lines << indent + line;
        }
        shown_ = lines.join('\n');
        if (shown_ != button_->text()) button_->setText(shown_);
    }

    QPushButton* button_;
    QString full_;
    QString shown_;
};

} // namespace

MyHomeViewController::MyHomeViewController() = default;

MyHomeViewController::~MyHomeViewController() {
    removeObservers();
    if (_timerCC) _timerCC->cancel();
}

void MyHomeViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto tileText = [](const char* title, const char* detail) {
        // The spaces keep the text clear of the badge.
        return "  " + ui::loc(title) + "\n  " + ui::loc(detail);
    };
    const struct {
        QPushButton* button;
        const char* kind;
        const char* title;
        const char* detail;
    } tiles[] = {
        {ui.btnEventiFAD, "FAD", "strlocHome_EventsFAD", "strlocHome_EventsFAD_Detail"},
        {ui.btnEventiRES, "RES", "strlocHome_EventsRES", "strlocHome_EventsRES_Detail"},
        {ui.btnEventiFSC, "FSC", "strlocHome_EventsFSC", "strlocHome_EventsFSC_Detail"},
    };
    for (const auto& t : tiles) {
        t.button->setText(tileText(t.title, t.detail));
        // Heard as its two lines, not as the spaced and wrapped text drawn beside the badge.
        t.button->setAccessibleName(ui::loc(t.title) + QStringLiteral(", ") + ui::loc(t.detail));
        t.button->setIcon(kindBadge(t.kind));
        t.button->setIconSize(QSize(48, 48));
    }
    for (QPushButton* tile : {ui.btnEventiFAD, ui.btnEventiRES, ui.btnEventiFSC,
                              ui.btnEventiLastMinute, ui.btnArchive, ui.btnNews})
        new TileText(tile);
    hud_ = std::make_unique<ui::HudController>(view(), ui::loc("strlocLoggingIn"));

    if (!core_access::isFirstOpeningDone()) {
        showHUD(ui::loc("strlocUpdatingFirstTime"));
        if (!_timerCC)
            _timerCC = platform::current().mainLoop->every(std::chrono::seconds(1),
                                                           [this] { checkUpdateEnded(); });
    }
    core_access::configure();
}

void MyHomeViewController::checkUpdateEnded() {
    // A store that cannot save ends the wait at once: the launch tells the user why, and the
    // catalogue works from what it holds meanwhile. The first opening is not recorded, so the
    // next start waits for the update again.
    auto saveFailure = core_access::saveFailure();
    if (!saveFailure && !core_access::isStoreCalm()) return;
    if (_timerCC) _timerCC->cancel();
    _timerCC.reset();
    hideHUD();
    // The offers are known only now: while the first update ran, the constants could name
    // courses that were not stored yet.
    refresh();
    if (saveFailure) {
        platform::log("MyHomeViewController: the first update cannot be saved: " + *saveFailure);
        return;
    }
    // A first update that could not start or was refused is no first opening: the flag stays
    // unset, so the next start waits and tries again.
    if (auto problem = core_access::firstUpdateProblem()) {
        platform::log("MyHomeViewController: the first update failed: " + *problem);
        ui::alertWithTitle(ui::loc("strlocErrorConnection"), std::nullopt);
        return;
    }
    core_access::setFirstOpeningDone();
}

void MyHomeViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    addObservers();
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    refresh();
}

void MyHomeViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    removeObservers();
}

void MyHomeViewController::refresh() {
    if (!isViewLoaded()) return;
    ui.btnEventiLastMinute->setVisible(core_access::lastMinuteOfferCount() > 0);
}

void MyHomeViewController::addObservers() {
    // Tokens held from an earlier registration are removed first, so none leaks.
    removeObservers();
    auto& center = *platform::current().notifications;
    std::weak_ptr<MyHomeViewController> weak =
        std::static_pointer_cast<MyHomeViewController>(shared_from_this());
    auto onChange = [weak](const platform::Json&) {
        ui::postToMain(weak, [](MyHomeViewController& home) { home.refresh(); });
    };
    _constantsAddedChanges = center.addObserver("EVENT_CONSTANTS_ADDED", onChange);
    _constantsUpdatedChanges = center.addObserver("EVENT_CONSTANTS_UPDATED", onChange);
}

void MyHomeViewController::removeObservers() {
    auto& center = *platform::current().notifications;
    if (_constantsAddedChanges) center.removeObserver(*_constantsAddedChanges);
    if (_constantsUpdatedChanges) center.removeObserver(*_constantsUpdatedChanges);
    _constantsAddedChanges.reset();
    _constantsUpdatedChanges.reset();
}

void MyHomeViewController::showHUD() {
    hud_->showHUD();
}
void MyHomeViewController::showHUD(const QString& text) {
    hud_->showHUD(text);
}
void MyHomeViewController::showHudNow() {
    hud_->showHudNow();
}
void MyHomeViewController::hideHUD() {
    hud_->hideHUD();
}
void MyHomeViewController::hideHUDWithDuration(double seconds) {
    hud_->hideHUDWithDuration(seconds);
}

void MyHomeViewController::onClick_OpenArchive(QObject*) {
    screen_directory::push(*this, Screen::Archive);
}
void MyHomeViewController::onClick_OpenNews(QObject*) {
    screen_directory::push(*this, Screen::News);
}
void MyHomeViewController::onClick_OpenEvents(QObject*) {
    screen_directory::push(*this, Screen::EventsList);
}
void MyHomeViewController::onClick_OpenEventsFSC(QObject*) {
    screen_directory::push(*this, Screen::EventsFSC);
}
void MyHomeViewController::onClick_OpenEventsFAD(QObject*) {
    screen_directory::push(*this, Screen::EventsFAD);
}
void MyHomeViewController::onClick_OpenEventsRES(QObject*) {
    screen_directory::push(*this, Screen::EventsRES);
}
void MyHomeViewController::onClick_OpenEventsLastMinute(QObject*) {
    screen_directory::push(*this, Screen::LastMinute);
}
void MyHomeViewController::onClick_Facebook(QObject*) {
    screen_bar::openSocial(screen_bar::Social::Facebook);
}
void MyHomeViewController::onClick_Linkedin(QObject*) {
    screen_bar::openSocial(screen_bar::Social::Linkedin);
}
void MyHomeViewController::onClick_Instagram(QObject*) {
    screen_bar::openSocial(screen_bar::Social::Instagram);
}
void MyHomeViewController::onClick_Settings(QObject*) {
    core_access::openIfPossibleFavorite(
        [this] { screen_directory::push(*this, Screen::Favorites); });
}
void MyHomeViewController::onClick_Info(QObject*) {
    screen_directory::push(*this, Screen::Info);
}
