#pragma once
// Qt passes on no accessibility event while no assistive technology has turned its platform
// accessibility on, and the offscreen platform has none to do it. Tests that listen as a screen
// reader does turn it on as the desktop's screen-reader bridge would, through the two functions of
// Qt's platform layer it needs; Qt installs no public header for that layer.
class QPlatformAccessibility {
public:
    void setActive(bool active);
};
class QPlatformIntegration {
public:
    QPlatformAccessibility* accessibility() const;
};
class QGuiApplicationPrivate {
public:
    static QPlatformIntegration* platform_integration;
};

namespace ui_test {

inline void setAccessibilityEventsOn(bool on) {
    if (QPlatformIntegration* platform = QGuiApplicationPrivate::platform_integration)
        if (QPlatformAccessibility* accessibility = platform->accessibility())
            accessibility->setActive(on);
}

} // namespace ui_test
