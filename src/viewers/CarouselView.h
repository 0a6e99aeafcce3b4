#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <map>
#include <vector>

namespace viewers {

class CarouselView;

enum class CarouselType { Linear, CoverFlow };
enum class CarouselOption { Wrap, Spacing, Tilt, VisibleItems };

// Supplies the items: their count and a view for each (the carousel takes the view).
class CarouselDataSource {
public:
    virtual ~CarouselDataSource() = default;
    virtual int numberOfItemsInCarousel(CarouselView& carousel) = 0;
    // `reusing` is a view the carousel no longer shows, offered for reuse (may be null).
    virtual QWidget* viewForItemAtIndex(CarouselView& carousel, int index, QWidget* reusing) = 0;
};

class CarouselDelegate {
public:
    virtual ~CarouselDelegate() = default;
    virtual double valueForOption(CarouselView& carousel, CarouselOption option, double value) {
        (void)carousel, (void)option;
        return value;
    }
    virtual void carouselCurrentItemIndexDidChange(CarouselView& carousel) { (void)carousel; }
    virtual void didSelectItemAtIndex(CarouselView& carousel, int index) {
        (void)carousel, (void)index;
    }
};

// A row of item views around a current one. In the cover-flow arrangement the current item
// faces the viewer in the middle and its neighbours stand smaller and dimmer at its sides, as far
// apart as the tilt and spacing options say (in item widths). Dragging, the wheel and the arrow
// keys move it; tapping an item selects it (the delegate hears of it first) and brings it to the
// middle.
class CarouselView : public QWidget {
    Q_OBJECT
public:
    explicit CarouselView(QWidget* parent = nullptr);
    ~CarouselView() override;

    void setDataSource(CarouselDataSource* ds) { dataSource_ = ds; }
    void setDelegate(CarouselDelegate* d) { delegate_ = d; }
    void setType(CarouselType t);
    CarouselType type() const { return type_; }

    void reloadData();
    int numberOfItems() const { return count_; }
    int currentItemIndex() const;
    void scrollToItemAtIndex(int index, bool animated);
    QWidget* itemViewAtIndex(int index) const;
    // The item under a point, if any (the front-most one).
    int indexOfItemAt(QPoint p) const;

    double scrollOffset() const { return offset_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    double option(CarouselOption o, double value);
    void setOffset(double offset);
    void layoutItems();
    void settle();
    void adopt(QWidget* item);

    CarouselDataSource* dataSource_ = nullptr;
    CarouselDelegate* delegate_ = nullptr;
    CarouselType type_ = CarouselType::Linear;
    int count_ = 0;
    double offset_ = 0;
    double spacing_ = 0.25;
    double tilt_ = 0.9;
    int lastIndex_ = -1;
    std::map<int, QPointer<QWidget>> items_;
    std::vector<QPointer<QWidget>> pool_;
    QPointer<QVariantAnimation> animation_;
    QPoint pressPos_;
    double pressOffset_ = 0;
    bool pressed_ = false;
    bool dragged_ = false;
};

} // namespace viewers
