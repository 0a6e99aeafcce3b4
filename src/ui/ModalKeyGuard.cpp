#include "ui/ModalKeyGuard.h"

#include "ui/SearchBar.h"
#include "ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <utility>

namespace ui {

namespace {
// The guards now engaged, which keep what they cover out of reach.
std::vector<QPointer<ModalKeyGuard>>& engagedGuards() {
    static std::vector<QPointer<ModalKeyGuard>> guards;
    return guards;
}
} // namespace

ModalKeyGuard::ModalKeyGuard(QWidget* holder, QWidget* area)
    : QObject(holder), holder_(holder), area_(area) {}

ModalKeyGuard::~ModalKeyGuard() {
    std::erase_if(engagedGuards(),
                  [this](const QPointer<ModalKeyGuard>& g) { return !g || g == this; });
    if (engaged_ && qApp) qApp->removeEventFilter(this);
}

void ModalKeyGuard::engage() {
    auto& engaged = engagedGuards();
    std::erase_if(engaged, [](const QPointer<ModalKeyGuard>& g) { return !g; });
    if (std::find(engaged.begin(), engaged.end(), this) == engaged.end())
        engaged.emplace_back(this);
    // Keys sent to what it covers are stopped on their way (see eventFilter).
    if (!engaged_) qApp->installEventFilter(this);
    engaged_ = true;
    takeFocus();
}

void ModalKeyGuard::release() {
    const bool was = std::exchange(engaged_, false);
    std::erase_if(engagedGuards(),
                  [this](const QPointer<ModalKeyGuard>& g) { return !g || g == this; });
    if (!was) return;
    qApp->removeEventFilter(this);
    giveFocusBack();
}

void ModalKeyGuard::leaveReachable(QWidget* w) {
    if (!w || std::find(reachable_.begin(), reachable_.end(), w) != reachable_.end()) return;
    reachable_.emplace_back(w);
    w->installEventFilter(this);
    emit reachableChanged();
}

std::vector<QWidget*> ModalKeyGuard::reachableWidgets() {
    std::vector<QWidget*> open;
    for (const auto& w : reachable_)
        if (w) open.push_back(w.data());
    if (!area_) return open;
    for (auto* bar : area_->findChildren<SearchBar*>())
        if (std::find(open.begin(), open.end(), bar) == open.end()) {
            bar->installEventFilter(this);
            open.push_back(bar);
        }
    return open;
}

bool ModalKeyGuard::inHolder(const QWidget* w) const {
    return w && holder_ && (w == holder_ || holder_->isAncestorOf(w));
}

bool ModalKeyGuard::covers(const QWidget* w) const {
    if (!w || !area_ || inHolder(w)) return false;
    if (w != area_ && !area_->isAncestorOf(w)) return false;
    return !reachable(w);
}

bool ModalKeyGuard::reachable(const QWidget* w) const {
    for (const QWidget* p = w; p && p != area_; p = p->parentWidget()) {
        if (qobject_cast<const SearchBar*>(p)) return true;
        if (std::find(reachable_.begin(), reachable_.end(), p) != reachable_.end()) return true;
    }
    return false;
}

bool ModalKeyGuard::active() const {
    return engaged_ && holder_ && holder_->isVisible();
}

ModalKeyGuard* ModalKeyGuard::covering(const QWidget* w) {
    if (!w) return nullptr;
    for (const auto& g : engagedGuards())
        if (g && g->active() && g->covers(w)) return g.data();
    return nullptr;
}

void ModalKeyGuard::takeFocus(QWidget* from) {
    if (from && !inHolder(from)) focusBefore_ = from;
    if (!holder_ || !holder_->isVisible() || !(holder_->focusPolicy() & Qt::TabFocus)) return;
    QWidget* focus = QApplication::focusWidget();
    if (inHolder(focus)) return;
    const bool here = focus && focus->window() == holder_->window();
    // The keys stay in a field left in reach; otherwise the holder takes them.
    if (!from && here && !covers(focus)) return;
    if (!from && here) focusBefore_ = focus;
    holder_->setFocus(Qt::OtherFocusReason);
}

void ModalKeyGuard::giveFocusBack() {
    QPointer<QWidget> before = std::exchange(focusBefore_, nullptr);
    if (!inHolder(QApplication::focusWidget())) return;
    if (before && before->isVisible() && before->isEnabled() && !covering(before)) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* first = Window::firstControl(area_); first && !inHolder(first)) {
        first->setFocus(Qt::OtherFocusReason);
        return;
    }
    QApplication::focusWidget()->clearFocus();
}

bool ModalKeyGuard::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
        type == QEvent::Hide) {
        // The app's events pass here too: only the widgets left in reach matter.
        const bool open =
            qobject_cast<SearchBar*>(watched) ||
            std::find(reachable_.begin(), reachable_.end(), watched) != reachable_.end();
        if (open && watched != area_) emit reachableChanged();
        return false;
    }
    if (engaged_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
                     type == QEvent::ShortcutOverride)) {
        auto* w = qobject_cast<QWidget*>(watched);
        // A key of the holder or of a field left in reach passes on to their parents, which it
        // covers: that is no key of theirs.
        QWidget* focus = QApplication::focusWidget();
        const bool fromReachable = focus && focus != w && !covers(focus);
        if (w && active() && covers(w) && !fromReachable) {
            // A covered widget that had the focus gives it to the holder; its key is dropped,
            // and no shortcut acts on it.
            if (type == QEvent::ShortcutOverride) e->accept();
            if (type == QEvent::KeyPress) takeFocus();
            return true;
        }
    }
    return false;
}

} // namespace ui
