/*
 * Static helpers that adjust toolkit widgets. They scale a picture into a cell's or an image
 * view's fixed size, rotate the key window to match an orientation mask, restyle a navigation bar
 * found by its object name, place a gradient layer under a view's children that follows its size,
 * fade a view through an opacity effect, and build a section header. They keep no state of their
 * own. The gradient layer, the effect and the animation are parented to the view, so Qt deletes
 * them with it.
 */
#include "ui/MyUtilsViews.h"

#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

// A layer that paints a vertical two-colour gradient and follows its view's size.
class GradientLayer final : public QWidget {
public:
    // Made a child of the view at its current size. It ignores the mouse so clicks reach the
    // widgets above it, and it watches the view so later resizes reach eventFilter.
    GradientLayer(QWidget* view, QColor start, QColor end)
        : QWidget(view), start_(std::move(start)), end_(std::move(end)) {
        setObjectName("backgroundGradient");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(view->rect());
        view->installEventFilter(this);
    }

protected:
    // Only the parent's resizes are acted on. Returning false lets every event, resizes included,
    // go on to the view as usual.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parent() && e->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The gradient spans y 0 to the layer's height, so start_ is always the top colour and
        // end_ the bottom one, whatever the size.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, start_);
        g.setColorAt(1, end_);
        p.fillRect(rect(), g);
    }

private:
    QColor start_;
    QColor end_;
};

} // namespace

MyUtilsViews::RoundCell MyUtilsViews::roundCellGeometry(QSize image, int dimension,
                                                        double radiusPerc) {
    RoundCell out;
    out.size = QSize(dimension, dimension);
    // With an empty picture or side, only the square's size is set and the radius stays 0. This
    // also keeps the division below away from zero.
    if (image.width() <= 0 || dimension <= 0) return out;
    // The radius is set on the picture's own width and scaled with it into the square.
    const double scale = double(dimension) / image.width();
    // Example: a 200-wide picture, side 50 and fraction 0.1 give scale 0.25 and radius 200 × 0.1 ×
    // 0.25 = 5. The result is always fraction × side.
    out.radius = image.width() * radiusPerc * scale;
    return out;
}

void MyUtilsViews::setRoundCell(ui::TableViewCell* cell, const QImage& image, int dimension,
                                double radiusPerc) {
    // A missing cell or a non-positive side leaves everything unchanged.
    if (!cell || dimension <= 0) return;
    const auto g = roundCellGeometry(image.size(), dimension, radiusPerc);
    ui::ImageView* view = cell->imageView();
    // A null image is set as it is, unscaled; its width is 0, so roundCellGeometry gave it radius
    // 0.
    view->setImage(image.isNull()
                       ? image
                       : image.scaled(g.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The view is fixed at the square so its layout cannot stretch it. The aspect ratio was
    // ignored, so a non-square picture is distorted into the square.
    view->setFixedSize(g.size);
    view->setCornerRadius(g.radius);
}

void MyUtilsViews::setResizedImageView(ui::ImageView* imageView, const QImage& image, int width,
                                       int height) {
    if (!imageView || width <= 0 || height <= 0) return;
    imageView->setImage(image.isNull() ? image
                                       : image.scaled(width, height, Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation));
    imageView->setFixedSize(width, height);
}

void MyUtilsViews::deviceSetOrientation(unsigned orientation) {
    ui::Window* w = ui::Window::keyWindow();
    if (!w) return;
    // Any bit of either landscape value counts as landscape; a mask with neither, including 0,
    // counts as portrait.
    const bool landscape =
        orientation & (ui::OrientationLandscapeLeft | ui::OrientationLandscapeRight);
    // rotate is called only when the window's current state differs, so a repeated call with the
    // same mask does nothing.
    if (landscape != w->isLandscape()) w->rotate();
}

void MyUtilsViews::changeNavigationBarColor(const QColor& color, ui::NavigationController* nav) {
    if (!nav) return;
    // The bar is found by the object name NavigationController gives it. A view with no such child
    // is left unchanged.
    QWidget* bar = nav->view()->findChild<QWidget*>("navigationBar");
    if (!bar) return;
    // Not translucent: the colour is used without its transparency.
    const QColor opaque(color.red(), color.green(), color.blue());
    // The selector matches only the widget with that object name, and this style sheet replaces
    // any earlier one on the bar.
    bar->setStyleSheet(QStringLiteral("QWidget#navigationBar { background-color: %1; }")
                           .arg(opaque.name(QColor::HexRgb)));
}

QWidget* MyUtilsViews::setBackgroundGradientToView(QWidget* view, const QColor& start,
                                                   const QColor& end) {
    if (!view) return nullptr;
    auto* layer = new GradientLayer(view, start, end);
    // lower stacks the layer below every existing sibling, so the view's other children paint over
    // it. show is needed because a child created under an already visible parent stays hidden
    // until shown.
    layer->lower();
    layer->show();
    return layer;
}

void MyUtilsViews::fadeOut(QWidget* view, double seconds) {
    if (!view) return;
    // An opacity effect already on the view is reused, so a second fade continues from the current
    // opacity instead of jumping back to 1. Any other kind of effect is replaced.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1.0);
        view->setGraphicsEffect(effect);
    }
    // No start value is set, so the animation starts from the opacity at start(). Example: 0.25
    // seconds gives 250 ms; fractions of a millisecond are cut off.
    auto* a = new QPropertyAnimation(effect, "opacity", view);
    a->setDuration(static_cast<int>(seconds * 1000));
    a->setEndValue(0.0);
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

std::unique_ptr<QWidget> MyUtilsViews::getTableViewTitle(const QString& text) {
    // The caller owns the header; the label is its child and is deleted with it.
    auto header = std::make_unique<QWidget>();
    header->setObjectName("tableViewTitle");
    auto* label = new QLabel(text, header.get());
    label->setObjectName("tableViewTitleLabel");
    label->setGeometry(18, 8, 320, 18);
    QFont font(QStringLiteral("Exo-Rg"));
    font.setPixelSize(18);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #555555;")); // the toolkit's dark grey
    // The label is placed by hand with no layout, so the minimum height is its top plus its
    // height, 8 + 18 = 26, to keep it from being cut off.
    header->setMinimumHeight(8 + 18);
    return header;
}
