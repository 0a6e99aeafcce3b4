#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

// A tap anywhere in a view (its children included) runs the action, except a tap into a text
// field, which starts editing there; the tap still reaches the widget under it, so fields and
// buttons keep working.
class TapRecognizer : public QObject {
    Q_OBJECT
public:
    TapRecognizer(QWidget* view, std::function<void()> action);
    ~TapRecognizer() override;

    // Acts as a tap (tests).
    void tap();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool landsInTextInput(QWidget* w) const;

    QPointer<QWidget> view_;
    std::function<void()> action_;
};
