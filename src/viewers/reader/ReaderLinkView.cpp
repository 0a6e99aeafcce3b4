#include "viewers/reader/ReaderLinkView.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Qt's screen-reader bridge passes on an object's role, name and actions, but drops text
// attributes it does not know: a link is heard as an object of its own.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(ReaderLinkView* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        const auto* link = static_cast<const ReaderLinkView*>(widget());
        switch (t) {
        case QAccessible::Name:
            if (link->linkText().isEmpty()) return link->address();
            if (link->address().isEmpty()) return link->linkText();
            return link->linkText() + QStringLiteral(", ") + link->address();
        case QAccessible::Value:
            return link->address();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            static_cast<ReaderLinkView*>(widget())->press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* linkAccessible(const QString&, QObject* object) {
    if (auto* link = qobject_cast<ReaderLinkView*>(object)) return new LinkAccessible(link);
    return nullptr;
}

} // namespace

ReaderLinkView::ReaderLinkView(int index, QWidget* parent) : QWidget(parent), index_(index) {
    static const bool installed = (QAccessible::installFactory(linkAccessible), true);
    (void)installed;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // Tab reaches the links of the page shown only; the reader hands them the focus.
    setFocusPolicy(Qt::NoFocus);
}

void ReaderLinkView::setDescription(const QString& text, const QString& address) {
    if (text == text_ && address == address_) return;
    text_ = text;
    address_ = address;
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void ReaderLinkView::press() {
    emit pressed(index_);
}
