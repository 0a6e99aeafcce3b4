#pragma once

namespace platform::pdf {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// An origin and a size. Operations treat a rectangle with a negative side as its normalised form.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static Rect fromCorners(double x0, double y0, double x1, double y1);
    Rect normalized() const;
    double minX() const { return normalized().x; }
    double minY() const { return normalized().y; }
    double maxX() const;
    double maxY() const;
    // True for a side of zero or less (after normalising), or a side that is not a number.
    bool isEmpty() const;
    // The common part; an empty rectangle at the origin when there is none.
    Rect intersected(const Rect& other) const;
    bool contains(Point p) const; // left and top edges in, right and bottom edges out
    bool operator==(const Rect&) const = default;
};

// An affine transform in PDF's convention: [a b c d e f] maps (x, y) to
// (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Matrix translation(double tx, double ty);
    static Matrix scaling(double sx, double sy);
    // This transform, then `next`.
    Matrix then(const Matrix& next) const;
    Point apply(Point p) const;
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
    bool operator==(const Matrix&) const = default;
};

} // namespace platform::pdf
