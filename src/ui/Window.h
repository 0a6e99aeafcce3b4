#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class ViewController;

// Interface orientations as the phone toolkit encodes them.
enum InterfaceOrientationMask : unsigned {
    OrientationPortrait = 2,
    OrientationLandscapeRight = 8,
    OrientationLandscapeLeft = 16,
    OrientationPortraitUpsideDown = 4,
    OrientationAllButUpsideDown = 26,
};

// The phone-sized main window: the root screen fills it, presented screens cover it, overlays
// (progress, alerts) sit on top. Resizable; portrait, a phone's size, at start. A rotation (Ctrl+R)
// swaps the sides when the supported orientations allow landscape.
// The keyboard follows what the user sees: a presented view takes the focus when it comes,
// Tab cycles inside it, the screens under it are hidden (an alert or sheet shows a still picture
// of them under its dimming), so they take no key and are not showing to a screen reader; when
// it goes, the focus returns to the widget that had it. Escape goes to the top screen; the
// platform's Back keys and the mouse's back button go back one screen, as its Indietro does, when
// nothing is presented and no progress overlay covers that button. The window's accessible name
// is the name of the screen on top, so a screen reader hears each screen as it comes.
class Window : public QWidget {
    Q_OBJECT
public:
    // A phone's height; its width is kPhoneWidth (ReadableWidth.h).
    static constexpr int kPhoneHeight = 844;

    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    void setRootViewController(std::shared_ptr<ViewController> root);
    std::shared_ptr<ViewController> rootViewController() const { return root_; }

    // Shows the window and sends the root screen its appearance callbacks.
    void makeKeyAndVisible();
    // The window made key last, if it is still there.
    static Window* keyWindow();

    void setTintColor(const QColor& c);
    QColor tintColor() const { return tint_; }
    void setBackgroundColor(const QColor& c);

    // What the window may rotate to; the application delegate answers (portrait when unset).
    void setSupportedOrientationsProvider(std::function<unsigned()> provider);
    unsigned supportedOrientations() const;
    bool isLandscape() const { return landscape_; }
    // Turns to landscape (when supported) or back to portrait.
    void rotate();
    // Returns to portrait when landscape is no longer supported.
    void updateOrientation();

    // Used by screens: presented views and overlays cover the whole window. The focus goes to
    // `focus` when given, else to the view's first control (see firstControl).
    void showPresented(QWidget* view, QWidget* focus = nullptr);
    void hidePresented(QWidget* view);
    void addOverlay(QWidget* overlay);
    // The presented views, bottom to top.
    std::vector<QWidget*> presentedViews() const;

    // The topmost screen: the last presented one, else the root.
    ViewController* topmostViewController() const;

    // The view that has the keyboard: the top presented view, else the root screen's view.
    QWidget* keyLayer() const;

    // Where the focus goes when it moves into a screen: the control its view hands the focus to
    // (a focus proxy), else the first named control Tab reaches after its Indietro, else the
    // first control Tab reaches (Indietro itself last). Never a container; null when nothing in
    // it takes Tab.
    static QWidget* firstControl(QWidget* screen);
    // Whether Tab may bring the focus to `w` of the key layer `layer`: shown, enabled, not under
    // a busy overlay and not in a screen sliding away.
    static bool takesTab(QWidget* w, QWidget* layer);

    // Names the window after the screen now on top (its title), so that a screen reader hears
    // it; an alert or sheet, which has a name of its own, leaves the name of the screen below.
    void updateScreenName();
    // A container's screen came on top (pushed or popped): when the keyboard was in the
    // container's screens (`take`), the focus moves to `focus` if that is still in reach (the
    // control that had it when the screen was left), else to the screen's first control.
    void screenCameOnTop(QWidget* to, QWidget* focus, bool take);

    // Goes back one screen by pressing the Indietro of the screen on top, or asks the presented
    // screen on top to go back; false when nothing happened.
    bool goBack();

    // Draws again the still picture under an alert or sheet, from the screen below as it is now
    // (after a resize, or when a progress overlay under it has gone).
    void retakePictureBelow();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Layer {
        QPointer<QWidget> view;
        // Where the focus goes back to when the view goes.
        QPointer<QWidget> focusBefore;
        // What lay under a view that dims it, as it was when the view came.
        QPixmap below;
    };
    void layoutLayers();
    // Only the top layer is shown; the ones under it take no input.
    void updateLayerVisibility();
    static void focusInto(QWidget* layer);

    std::shared_ptr<ViewController> root_;
    std::vector<Layer> presented_;
    // Counts the views presented: whether one came since the focus was given back.
    quint64 presentations_ = 0;
    std::vector<QPointer<QWidget>> overlays_;
    QColor tint_;
    std::function<unsigned()> orientations_;
    bool landscape_ = false;
};

} // namespace ui
