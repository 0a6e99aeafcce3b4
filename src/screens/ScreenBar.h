#pragma once

#include "ui_ScreenBar.h"

#include <QWidget>

namespace ui {
class ViewController;
}

// The bar every catalogue screen repeats: the three social links, favourites and information.
// Its buttons carry the action names the screens implement (onClick_Facebook, onClick_Linkedin,
// onClick_Instagram, onClick_Settings, onClick_Info); the back control sits in each screen's
// top area as onClick_Back. In a wide window the bar spans it and its items keep a phone's
// spacing, centred.
class ScreenBar : public QWidget {
    Q_OBJECT
public:
    explicit ScreenBar(QWidget* parent = nullptr);
    QToolButton* button(const char* name) const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Ui::ScreenBar ui;
};

// What the bar's controls do, shared by every screen that carries it.
namespace screen_bar {

enum class Social { Facebook, Linkedin, Instagram };

// The constant naming a network's page, and the built-in page used when it is missing.
const char* constantFor(Social s);
std::string defaultPage(Social s);
// Opens the network's page: the constant's value when the constant exists (even empty), else
// the built-in page, through the browser helper.
void openSocial(Social s);

} // namespace screen_bar
