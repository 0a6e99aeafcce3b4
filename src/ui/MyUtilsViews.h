#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

namespace ui {
class ImageView;
class NavigationController;
class TableViewCell;
} // namespace ui

// The view helpers of MyUtils, which need the toolkit: pictures fitted into cells and image
// views, the window's orientation, bar colours, a background gradient, a fade and a section
// title. Main thread only.
class MyUtilsViews {
public:
    MyUtilsViews() = delete;

    // What setRoundCell shows: a square of the given side whose corner radius is the fraction of
    // the picture's width, scaled with the picture into the square (fraction × side).
    struct RoundCell {
        QSize size;
        double radius = 0;
    };
    static RoundCell roundCellGeometry(QSize image, int dimension, double radiusPerc);

    // Puts the picture into the cell's image view as a square of `dimension` with rounded,
    // clipping corners.
    static void setRoundCell(ui::TableViewCell* cell, const QImage& image, int dimension,
                             double radiusPerc);
    // Puts the picture into the image view stretched to exactly width × height, clipped.
    static void setResizedImageView(ui::ImageView* imageView, const QImage& image, int width,
                                    int height);
    // Turns the key window to the orientation (an interface orientation mask value) when it is
    // in the other one and its screens allow it.
    static void deviceSetOrientation(unsigned orientation);
    // Fills the navigation controller's bar with the colour, opaque.
    static void changeNavigationBarColor(const QColor& color, ui::NavigationController* nav);
    // Puts a top-to-bottom gradient from `start` to `end` below everything else in the view,
    // over its whole area as it resizes.
    static QWidget* setBackgroundGradientToView(QWidget* view, const QColor& start,
                                                const QColor& end);
    // Fades the view out (its opacity to 0) over the time; it stays shown.
    static void fadeOut(QWidget* view, double seconds);
    // A section header: the text in a label at 18, 8, 320 × 18, font "Exo-Rg" at 18, dark grey.
    static std::unique_ptr<QWidget> getTableViewTitle(const QString& text);
};
