#pragma once

#include <QColor>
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
// (progress, alerts) sit on top. Resizable; portrait 390 × 844 at start. A rotation (Ctrl+R)
// swaps the sides when the supported orientations allow landscape.
class Window : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhoneWidth = 390;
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

    // Used by screens: presented views and overlays cover the whole window.
    void showPresented(QWidget* view);
    void hidePresented(QWidget* view);
    void addOverlay(QWidget* overlay);
    // The presented views, bottom to top.
    std::vector<QWidget*> presentedViews() const;

    // The topmost screen: the last presented one, else the root.
    ViewController* topmostViewController() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutLayers();

    std::shared_ptr<ViewController> root_;
    std::vector<QPointer<QWidget>> presented_;
    std::vector<QPointer<QWidget>> overlays_;
    QColor tint_;
    std::function<unsigned()> orientations_;
    bool landscape_ = false;
};

} // namespace ui
