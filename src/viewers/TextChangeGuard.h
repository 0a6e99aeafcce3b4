#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <functional>

namespace viewers {

// Whether an edit may replace `length` code units at `start` of a text of `currentLength` by
// `replacementLength` ones under `limit`: a change past the end is refused; one that shortens the
// text is always allowed; otherwise the new length may not pass the limit. Lengths count UTF-16
// code units.
bool allowsTextChange(qsizetype currentLength, qsizetype start, qsizetype length,
                      qsizetype replacementLength, qsizetype limit);

// Puts a should-change test in front of a text field or text view: after every edit by the user
// it works out the replaced range and the replacement against the last accepted text, asks the
// test, and puts the accepted text back when the test refuses. Text set with setText is not
// tested.
class TextChangeGuard : public QObject {
    Q_OBJECT
public:
    // (start, length, replacement) of the edit in the accepted text → allowed.
    using Test = std::function<bool(qsizetype start, qsizetype length, const QString& replacement)>;

    TextChangeGuard(QPlainTextEdit* view, Test test);
    TextChangeGuard(QLineEdit* field, Test test);

    void setText(const QString& text);
    const QString& acceptedText() const { return accepted_; }

private:
    void changed(const QString& now);
    QString widgetText() const;
    void putBack();

    QPointer<QPlainTextEdit> view_;
    QPointer<QLineEdit> field_;
    Test test_;
    QString accepted_;
    bool restoring_ = false;
};

} // namespace viewers
