#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace ui {

// Keeps the keys of an area of the window for one widget, its holder, while engaged: a key sent
// to what the area holds is dropped and no shortcut acts on it, Tab skips it, and the holder
// takes the keyboard focus whenever it can (a screen reader is then in it). The holder and what
// it contains stay in reach, and so do the widgets left in reach and every search bar of the area
// (what is typed while a list loads is kept for when it has loaded). When released, the focus
// returns to where it was. Guards of several areas may be engaged at once.
class ModalKeyGuard : public QObject {
    Q_OBJECT
public:
    // `holder` takes the focus only while its focus policy takes Tab.
    ModalKeyGuard(QWidget* holder, QWidget* area);
    ~ModalKeyGuard() override;

    void engage();
    void release();
    bool isEngaged() const { return engaged_; }

    // Leaves `w` (and what is in it) in reach while the guard is engaged.
    void leaveReachable(QWidget* w);
    // The widgets in reach inside the area: those left in reach and the area's search bars.
    std::vector<QWidget*> reachableWidgets();

    bool covers(const QWidget* w) const;
    // The engaged guard (with its holder in sight) that keeps `w` out of reach, if any.
    static ModalKeyGuard* covering(const QWidget* w);

    // Moves the focus into the holder when it is now on a covered widget (or on none of this
    // window); `from`, when given, is where it returns on release instead.
    void takeFocus(QWidget* from = nullptr);

    QWidget* holder() const { return holder_; }
    QWidget* area() const { return area_; }

signals:
    // A widget in reach moved, changed size, showed or hid.
    void reachableChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool inHolder(const QWidget* w) const;
    bool reachable(const QWidget* w) const;
    bool active() const;
    void giveFocusBack();

    QPointer<QWidget> holder_;
    QPointer<QWidget> area_;
    std::vector<QPointer<QWidget>> reachable_;
    QPointer<QWidget> focusBefore_;
    bool engaged_ = false;
};

} // namespace ui
