/*
 * Builds the shared bar: each of its five tool buttons gets an icon painted at run time by
 * glyphIcon, text under the icon and an expanding share of the width. resizeEvent recomputes the
 * side inset from the new width. The screen_bar functions resolve a network's page from a stored
 * constant, then a settings override, then a built-in fallback, and open it in the browser.
 */
#include "screens/ScreenBar.h"

#include "platform/Platform.h"
#include "screens/CoreAccess.h"
#include "ui/ReadableWidth.h"
#include "ui/Strings.h"
#include "util/MyUtils.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

// A small line icon drawn in code: a rounded square with a glyph.
QIcon glyphIcon(const QString& glyph, bool round) {
    // Painted at 48 pixels, twice the 24-pixel icon size set on the buttons; the 6-pixel margin
    // leaves a 36-pixel box for the outline.
    const int side = 48;
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink("#6e6e73");
    p.setPen(QPen(ink, 3));
    QRectF box(6, 6, side - 12, side - 12);
    if (round)
        p.drawEllipse(box);
    else
        p.drawRoundedRect(box, 9, 9);
    QFont f("DejaVu Sans");
    f.setBold(true);
    // Two-character glyphs such as "in" get 15 pixels, single ones 20, so both fit the box.
    f.setPixelSize(glyph.size() > 1 ? 15 : 20);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, glyph);
    return QIcon(pm);
}

} // namespace

ScreenBar::ScreenBar(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    setObjectName("screenBar");
    // Without this attribute a plain QWidget subclass does not paint a style sheet background.
    setAttribute(Qt::WA_StyledBackground, true);
    const struct {
        QToolButton* b;
        const char* glyph;
        bool round;
    } buttons[] = {{ui.btnFacebook, "f", false},
                   {ui.btnLinkedin, "in", false},
                   {ui.btnInstagram, "◎", false},
                   {ui.btnSettings, "★", true},
                   {ui.btnInfo, "i", true}};
    for (const auto& b : buttons) {
        b.b->setIcon(glyphIcon(QString::fromUtf8(b.glyph), b.round));
        b.b->setIconSize(QSize(24, 24));
        b.b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b.b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        b.b->setAutoRaise(true);
    }
}

void ScreenBar::resizeEvent(QResizeEvent* e) {
    ui::insetLayout(this, ui::sideInset(width(), ui::kPhoneWidth));
    QWidget::resizeEvent(e);
}

QToolButton* ScreenBar::button(const char* name) const {
    // Looks up by object name; null when no child button has it.
    return findChild<QToolButton*>(name);
}

namespace screen_bar {

const char* constantFor(Social s) {
    switch (s) {
    case Social::Facebook:
        return "SOCIAL_FACEBOOK";
    case Social::Linkedin:
        return "SOCIAL_LINKEDIN";
    case Social::Instagram:
        return "SOCIAL_INSTAGRAM";
    }
    // Reached only for a value outside the enum.
    return "";
}

std::string defaultPage(Social s) {
    // Kept in settings beside the other built-in addresses, with these defaults.
    const char* key = "";
    const char* fallback = "";
    switch (s) {
    case Social::Facebook:
        key = "DEFAULT_SOCIAL_FACEBOOK";
        fallback = "https://www.facebook.com/QuorvelEducation";
        break;
    case Social::Linkedin:
        key = "DEFAULT_SOCIAL_LINKEDIN";
        fallback = "https://www.linkedin.com/company/quorvel-education";
        break;
    case Social::Instagram:
        key = "DEFAULT_SOCIAL_INSTAGRAM";
        fallback = "https://www.instagram.com/quorvel_education";
        break;
    }
    auto stored = platform::current().settings->string(key);
    // A stored setting, even an empty one, wins over the built-in page.
    return stored ? *stored : fallback;
}

void openSocial(Social s) {
    auto value = core_access::constantValue(constantFor(s));
    MyUtils::openUrlOnBrowser(value ? *value : defaultPage(s));
}

} // namespace screen_bar
