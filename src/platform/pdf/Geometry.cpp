/*
 * Implements Rect and Matrix arithmetic in doubles. Each Rect operation first normalises, so a
 * negative side behaves like its positive form. Matrix composes and applies transforms in PDF's
 * convention.
 */
#include "platform/pdf/Geometry.h"

#include <algorithm>
#include <cmath>

namespace platform::pdf {

Rect Rect::fromCorners(double x0, double y0, double x1, double y1) {
    // Corners may come in any order: fromCorners(10, 5, 2, 1) gives {2, 1, 8, 4}.
    return Rect{std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

Rect Rect::normalized() const {
    return fromCorners(x, y, x + width, y + height);
}

double Rect::maxX() const {
    const Rect n = normalized();
    return n.x + n.width;
}

double Rect::maxY() const {
    const Rect n = normalized();
    return n.y + n.height;
}

bool Rect::isEmpty() const {
    // Written so that a NaN side counts as empty.
    return !(std::abs(width) > 0) || !(std::abs(height) > 0) || !std::isfinite(x) ||
           !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height);
}

// Example: {0,0,10,10} and {5,5,10,10} meet in {5,5,5,5}.
Rect Rect::intersected(const Rect& other) const {
    const Rect a = normalized();
    const Rect b = other.normalized();
    const double x0 = std::max(a.x, b.x);
    const double y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.width, b.x + b.width);
    const double y1 = std::min(a.y + a.height, b.y + b.height);
    // The tests are negated so that NaN also gives the empty result. Edges that only touch give no
    // overlap, as with {0,0,10,10} and {10,0,5,5}.
    if (!(x1 > x0) || !(y1 > y0)) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool Rect::contains(Point p) const {
    const Rect n = normalized();
    return p.x >= n.x && p.x < n.x + n.width && p.y >= n.y && p.y < n.y + n.height;
}

Matrix Matrix::translation(double tx, double ty) {
    return Matrix{1, 0, 0, 1, tx, ty};
}

Matrix Matrix::scaling(double sx, double sy) {
    return Matrix{sx, 0, 0, sy, 0, 0};
}

Matrix Matrix::then(const Matrix& n) const {
    // Example: translation(1, 0).then(scaling(2, 2)) maps (0, 0) to (2, 0), because the
    // translation comes first.
    return Matrix{a * n.a + b * n.c, a * n.b + b * n.d,       c * n.a + d * n.c,
                  c * n.b + d * n.d, e * n.a + f * n.c + n.e, e * n.b + f * n.d + n.f};
}

Point Matrix::apply(Point p) const {
    return Point{a * p.x + c * p.y + e, b * p.x + d * p.y + f};
}

Rect Matrix::apply(const Rect& r) const {
    const Rect n = r.normalized();
    const Point corners[4] = {apply(Point{n.x, n.y}), apply(Point{n.x + n.width, n.y}),
                              apply(Point{n.x, n.y + n.height}),
                              apply(Point{n.x + n.width, n.y + n.height})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    // Takes the minimum and maximum over all four corners, so a rotated rectangle gets a larger
    // axis-aligned box.
    for (const Point& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

} // namespace platform::pdf
