#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <limits>
#include <memory>

class ReaderDocument;
class ReaderMainToolbar;

class ReaderMainToolbarDelegate {
public:
    virtual void tappedInToolbarDoneButton(ReaderMainToolbar* toolbar, QPushButton* button) = 0;
    virtual void tappedInToolbarThumbsButton(ReaderMainToolbar* toolbar, QPushButton* button) = 0;
    virtual void tappedInToolbarExportButton(ReaderMainToolbar* toolbar, QPushButton* button) = 0;
    virtual void tappedInToolbarPrintButton(ReaderMainToolbar* toolbar, QPushButton* button) = 0;
    virtual void tappedInToolbarEmailButton(ReaderMainToolbar* toolbar, QPushButton* button) = 0;
    virtual void tappedInToolbarMarkButton(ReaderMainToolbar* toolbar, QPushButton* button) = 0;
    // No control sends these two; receivers may leave them alone.
    virtual void tappedInToolbarStudioButton(ReaderMainToolbar*, QPushButton*) {}
    virtual void tappedInToolbarCommentoButton(ReaderMainToolbar*, QPushButton*) {}

protected:
    ~ReaderMainToolbarDelegate() = default;
};

// The reader's common toolbar: a flat background with a hairline just below it. The hairline
// lies in the parent (outside the bar's own frame) once there is one, and follows the bar.
class UIXToolbarView : public QWidget {
    Q_OBJECT
public:
    explicit UIXToolbarView(const QRect& frame, QWidget* parent = nullptr);
    ~UIXToolbarView() override;
    void setBackgroundColour(QColor colour);
    QWidget* hairline() const { return line_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void placeHairline();

    QPointer<QWidget> line_;
};

// A shadow strip: a vertical gradient from white 0.24 at alpha 1 to alpha 0. No reader view
// creates one.
class UIXToolbarShadow : public QWidget {
    Q_OBJECT
public:
    explicit UIXToolbarShadow(const QRect& frame, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The reader screen's toolbar: close on the left, thumbnails on the right, the document's title
// between them.
class ReaderMainToolbar : public UIXToolbarView {
    Q_OBJECT
public:
    // The document must not be null.
    ReaderMainToolbar(const QRect& frame, std::shared_ptr<ReaderDocument> document,
                      QWidget* parent = nullptr);

    void hideToolbar();
    void showToolbar();
    void setBookmarkState(bool state);
    void updateBookmarkImage();

    void doneButtonTapped(QPushButton* sender);
    void thumbsButtonTapped(QPushButton* sender);
    void exportButtonTapped(QPushButton* sender);
    void printButtonTapped(QPushButton* sender);
    void emailButtonTapped(QPushButton* sender);
    void markButtonTapped(QPushButton* sender);
    void openRelatedStudioTapped(QPushButton* sender);
    void openRelatedCommentoTapped(QPushButton* sender);

    ReaderMainToolbarDelegate* delegate() const { return delegate_; }
    void setDelegate(ReaderMainToolbarDelegate* d) { delegate_ = d; }
    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* thumbsButton() const { return thumbsButton_; }
    QPushButton* markButton() const { return markButton_; }
    double alpha() const { return alpha_; }
    // The title shown between the buttons, shortened in its middle when it does not fit.
    void setTitle(const QString& title);
    QLabel* titleLabel() const { return titleLabel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTitle();

    QLabel* titleLabel_ = nullptr;
    QString title_;
    std::shared_ptr<ReaderDocument> document_;
    QPushButton* doneButton_ = nullptr;
    QPushButton* thumbsButton_ = nullptr;
    QPushButton* markButton_ = nullptr; // never built in this application
    QIcon markImageN_, markImageY_;
    std::int64_t markTag_ = std::numeric_limits<std::int64_t>::min();
    double alpha_ = 1.0;
    ReaderMainToolbarDelegate* delegate_ = nullptr;
};
