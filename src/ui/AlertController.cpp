#include "ui/AlertController.h"

#include "ui/AccessibleRoles.h"
#include "ui/NavigationController.h"
#include "ui/PlainText.h"
#include "ui/ReadableWidth.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace ui {

namespace {

// An action button shows its whole title: a title wider than the button goes on to further
// lines, broken between words or after the separators of an address, so that the user reads
// the number or address the action will use.
class ActionButton : public QPushButton {
public:
    ActionButton(const QString& text, QWidget* parent) : QPushButton(text, parent), full_(text) {
        setObjectName("alertAction");
        setProperty("ecmTitle", text);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Like the screens' buttons, also when added after the alert is shown.
        setFocusPolicy(Qt::TabFocus);
    }
    QSize minimumSizeHint() const override { return {40, QPushButton::minimumSizeHint().height()}; }

    // Whether the title fits on one line in a button of that width.
    bool fitsOnOneLine(int buttonWidth) const {
        return fontMetrics().horizontalAdvance(full_) <= room(buttonWidth);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QPushButton::resizeEvent(e);
        fit();
    }
    void changeEvent(QEvent* e) override {
        QPushButton::changeEvent(e);
        if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) fit();
    }

private:
    int room(int buttonWidth) const {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect.setWidth(buttonWidth);
        opt.text = full_;
        return style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).width();
    }
    void fit() {
        const QString shown =
            wrappedLines(full_, fontMetrics(), std::max(room(this->width()), 1)).join('\n');
        // '&' would mark a shortcut key.
        const QString escaped = QString(shown).replace('&', QStringLiteral("&&"));
        if (escaped != text()) setText(escaped);
    }
    QString full_;
};

QFrame* makeCard(QWidget* parent, bool sheet) {
    auto* card = new QFrame(parent);
    card->setObjectName("alertCard");
    card->setProperty("sheet", sheet);
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return card;
}

} // namespace

std::shared_ptr<AlertController>
AlertController::alertControllerWithTitle(std::optional<QString> title,
                                          std::optional<QString> message, Style style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

AlertController::AlertController(std::optional<QString> title, std::optional<QString> message,
                                 Style style)
    : title_(std::move(title)), message_(std::move(message)), style_(style),
      tint_(QColor("#e30a0a")) {}

void AlertController::addAction(AlertAction action) {
    actions_.push_back(std::move(action));
    // Actions added after the view exists still show, in their place.
    if (isViewLoaded()) placeActions();
}

void AlertController::setTintColor(const QColor& c) {
    tint_ = c;
    styleButtons();
}

std::vector<std::size_t> AlertController::displayOrder() const {
    std::vector<std::size_t> order;
    const auto isCancel = [this](std::size_t i) {
        return actions_[i].style == AlertAction::Style::Cancel;
    };
    const bool sideBySide = isPair() && !stacked_;
    // The toolkit puts the cancel action apart from the others, whatever the order they were
    // added in: at the bottom of a sheet or a column of buttons, on the left of a pair.
    if (sideBySide)
        for (std::size_t i = 0; i < actions_.size(); ++i)
            if (isCancel(i)) order.push_back(i);
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (!isCancel(i)) order.push_back(i);
    if (!sideBySide)
        for (std::size_t i = 0; i < actions_.size(); ++i)
            if (isCancel(i)) order.push_back(i);
    return order;
}

std::vector<QPushButton*> AlertController::actionButtons() const {
    std::vector<QPushButton*> out;
    for (std::size_t i : displayOrder())
        if (i < buttons_.size() && buttons_[i]) out.push_back(buttons_[i]);
    return out;
}

QPushButton* AlertController::buttonForAction(std::size_t index) const {
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

void AlertController::styleButtons() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (!buttons_[i]) continue;
        const auto style = actions_[i].style;
        QColor color = style == AlertAction::Style::Destructive ? QColor("#ff3b30") : tint_;
        buttons_[i]->setProperty("actionStyle", style == AlertAction::Style::Cancel ? "cancel"
                                                : style == AlertAction::Style::Destructive
                                                    ? "destructive"
                                                    : "default");
        buttons_[i]->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-weight: %2; }")
                .arg(color.name(), style == AlertAction::Style::Cancel ? "bold" : "normal"));
    }
}

void AlertController::placeActions() {
    // Laid out anew at each action added: the cancel action moves to its place.
    auto drop = [](QWidget* w) {
        if (!w) return;
        w->hide();
        w->deleteLater();
    };
    for (auto* b : buttons_)
        drop(b);
    buttons_.assign(actions_.size(), nullptr);
    drop(cancelCard_);
    cancelCard_ = nullptr;
    drop(pairRow_);
    pairRow_ = nullptr;
    auto* column = static_cast<QVBoxLayout*>(card_->layout());
    const auto order = displayOrder();
    const bool hasText = card_->findChild<QLabel*>() != nullptr;
    auto make = [this](std::size_t i, QWidget* parent) {
        auto* b = new ActionButton(actions_[i].title, parent);
        enforcePlainText(b);
        connect(b, &QPushButton::clicked, this, [this, i] { tapActionAtIndex(i); });
        buttons_[i] = b;
        return b;
    };
    if (isPair()) {
        pairRow_ = new QWidget(card_);
        pairRow_->setObjectName("alertActionPair");
        auto* row = new QBoxLayout(QBoxLayout::LeftToRight, pairRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (std::size_t i : order)
            make(i, pairRow_);
        column->addWidget(pairRow_);
        stacked_ = false;
        arrangePair();
    } else {
        bool first = !hasText;
        for (std::size_t i : order) {
            const bool cancel = actions_[i].style == AlertAction::Style::Cancel;
            if (cancel && style_ == Style::ActionSheet) {
                // A sheet's cancel action sits in a card of its own below the others.
                if (!cancelCard_) {
                    cancelCard_ = makeCard(view(), true);
                    cancelCard_->setObjectName("alertCancelCard");
                    static_cast<QVBoxLayout*>(view()->layout())->addWidget(cancelCard_);
                }
                auto* b = make(i, cancelCard_);
                b->setProperty("first", cancelCard_->layout()->count() == 0);
                cancelCard_->layout()->addWidget(b);
                continue;
            }
            auto* b = make(i, card_);
            b->setProperty("first", first);
            first = false;
            column->addWidget(b);
        }
    }
    // A sheet that holds nothing but its cancel action shows no empty card above it.
    card_->setVisible(hasText || pairRow_ || column->count() > 0);
    styleButtons();
}

bool AlertController::isPair() const {
    return style_ == Style::Alert && actions_.size() == 2;
}

void AlertController::arrangePair() {
    if (!pairRow_ || buttons_.size() != 2 || !buttons_[0] || !buttons_[1]) return;
    auto* row = static_cast<QBoxLayout*>(pairRow_->layout());
    // As the phone toolkit does: two actions whose titles do not both fit in half the alert's
    // width are stacked, the cancel action last.
    const int half = card_->width() / 2;
    // Side by side until the card has its width.
    bool fit = true;
    if (card_->testAttribute(Qt::WA_Resized))
        for (auto* b : buttons_)
            fit = fit && static_cast<ActionButton*>(b)->fitsOnOneLine(half);
    if (fit != stacked_ && row->count() == 2) return;
    stacked_ = !fit;
    while (QLayoutItem* item = row->takeAt(0))
        delete item;
    row->setDirection(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const bool hasText = card_->findChild<QLabel*>() != nullptr;
    bool leading = true;
    QPushButton* before = nullptr;
    for (std::size_t i : displayOrder()) {
        QPushButton* b = buttons_[i];
        // The line above a button is left out only at the top of a card without text.
        b->setProperty("first", !hasText && (leading || !stacked_));
        b->setProperty("trailing", !stacked_ && !leading);
        b->style()->unpolish(b);
        b->style()->polish(b);
        row->addWidget(b, stacked_ ? 0 : 1);
        // A screen reader reads the row's children, and Tab walks them, in the order shown.
        b->raise();
        if (before) QWidget::setTabOrder(before, b);
        before = b;
        leading = false;
    }
}

void AlertController::loadView() {
    installAccessibleRoles();
    auto* v = new AlertBackdrop;
    v->setObjectName("alertBackdrop");
    v->setProperty("sheet", style_ == Style::ActionSheet);
    v->setProperty("ecmDimsBelow", true);
    v->setAttribute(Qt::WA_StyledBackground, true);
    // The actions take the focus; the keys they leave come here.
    v->installEventFilter(this);
    auto* outer = new QVBoxLayout(v);
    const int side = style_ == Style::Alert ? 40 : 8;
    outer->setContentsMargins(side, 8, side, 16);
    outer->setSpacing(8);
    outer->addStretch(1);
    card_ = makeCard(v, style_ == Style::ActionSheet);
    auto* column = static_cast<QVBoxLayout*>(card_->layout());
    const bool hasText = (title_ && !title_->isEmpty()) || (message_ && !message_->isEmpty());
    column->setContentsMargins(0, hasText ? 14 : 0, 0, 0);
    // The margins belong to a layout: the style sheet would reset a label's own margins.
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(16, 0, 16, hasText ? 12 : 0);
    texts->setSpacing(4);
    column->addLayout(texts);
    auto addText = [&](const std::optional<QString>& text, const char* name) {
        if (!text || text->isEmpty()) return;
        auto* l = new WrappedLabel(*text, card_);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        texts->addWidget(l);
    };
    addText(title_, "alertTitle");
    addText(message_, "alertMessage");
    card_->installEventFilter(this);
    outer->addWidget(card_);
    setView(v);
    placeActions();
    if (style_ == Style::Alert) outer->addStretch(1);
    // Read out as the alert's name and description.
    const QString titleText = title_.value_or(QString());
    const QString messageText = message_.value_or(QString());
    v->setAccessibleName(titleText.isEmpty() ? messageText : titleText);
    if (!titleText.isEmpty()) v->setAccessibleDescription(messageText);
}

void AlertController::keepPhoneWidth() {
    // A wide window keeps the alert or sheet as wide as on a phone, centred.
    const int base = style_ == Style::Alert ? 40 : 8;
    const int side = base + sideInset(view()->width(), kPhoneWidth);
    QLayout* outer = view()->layout();
    const QMargins m = outer->contentsMargins();
    if (m.left() != side) outer->setContentsMargins(side, m.top(), side, m.bottom());
}

void AlertController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // A sheet without title or message is named by the control that opened it, which still
    // holds the focus here.
    if (view()->accessibleName().isEmpty()) view()->setAccessibleName(openerName());
}

QString AlertController::openerName() {
    QWidget* opener = QApplication::focusWidget();
    if (opener && !view()->isAncestorOf(opener)) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(opener);
        // A list names the row marked in it.
        if (auto* table = qobject_cast<TableView*>(opener); table && table->currentIndexPath())
            if (TableViewCell* cell = table->cellForRowAtIndexPath(*table->currentIndexPath()))
                a = QAccessible::queryAccessibleInterface(cell);
        const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
        if (!name.isEmpty()) return name;
    }
    // Else the screen it is presented over.
    ViewController* below = presentingViewController();
    if (auto* nav = dynamic_cast<NavigationController*>(below); nav && nav->topViewController())
        return nav->topViewController()->title();
    return below ? below->title() : QString();
}

void AlertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    QAccessibleEvent shown(view(),
                           style_ == Style::Alert ? QAccessible::Alert : QAccessible::DialogStart);
    QAccessible::updateAccessibility(&shown);
}

void AlertController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    QAccessibleEvent gone(view(), QAccessible::DialogEnd);
    QAccessible::updateAccessibility(&gone);
}

QWidget* AlertController::preferredFocusWidget() {
    if (!isViewLoaded()) view();
    std::optional<std::size_t> chosen = preferred_;
    if (!chosen && style_ == Style::Alert) {
        if (actions_.size() == 1) chosen = 0;
        for (std::size_t i = 0; !chosen && i < actions_.size(); ++i)
            if (actions_[i].style == AlertAction::Style::Cancel) chosen = i;
    }
    if (chosen && *chosen < buttons_.size() && buttons_[*chosen]) return buttons_[*chosen];
    const auto shown = actionButtons();
    return shown.empty() ? nullptr : shown.front();
}

bool AlertController::escapePressed() {
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].style == AlertAction::Style::Cancel) {
            tapActionAtIndex(i);
            return true;
        }
    if (actions_.size() == 1) {
        tapActionAtIndex(0);
        return true;
    }
    return false;
}

void AlertController::tapActionAtIndex(std::size_t index) {
    if (done_ || index >= actions_.size()) return;
    done_ = true;
    auto handler = actions_[index].handler;
    // Keep this controller alive while it dismisses itself.
    auto self = shared_from_this();
    dismissViewControllerAnimated(true, [handler] {
        if (handler) handler();
    });
}

bool AlertController::eventFilter(QObject* watched, QEvent* e) {
    if (watched == card_ && e->type() == QEvent::Resize) arrangePair();
    if (isViewLoaded() && watched == view() && e->type() == QEvent::Resize) keepPhoneWidth();
    if (isViewLoaded() && watched == view() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) return escapePressed();
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The focused action, else the preferred or only one.
            for (std::size_t i = 0; i < buttons_.size(); ++i)
                if (buttons_[i] && buttons_[i]->hasFocus()) {
                    tapActionAtIndex(i);
                    return true;
                }
            if (preferred_) {
                tapActionAtIndex(*preferred_);
                return true;
            }
            if (actions_.size() == 1) {
                tapActionAtIndex(0);
                return true;
            }
        }
    }
    return ViewController::eventFilter(watched, e);
}

} // namespace ui
