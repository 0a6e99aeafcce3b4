#include "ui/AlertController.h"

#include "ui/PlainText.h"
#include "ui/Window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// An action button whose title, when it is wider than the button, keeps both ends and loses its
// middle: the start says what the action does, the end names the person or address.
class ActionButton : public QPushButton {
public:
    ActionButton(const QString& text, QWidget* parent) : QPushButton(text, parent), full_(text) {
        setObjectName("alertAction");
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize minimumSizeHint() const override { return {40, QPushButton::minimumSizeHint().height()}; }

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
    void fit() {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.text = full_;
        const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).width();
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(room, 0));
        if (shown != text()) setText(shown);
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
    const bool sideBySide = style_ == Style::Alert && actions_.size() == 2;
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
    if (style_ == Style::Alert && actions_.size() == 2) {
        pairRow_ = new QWidget(card_);
        pairRow_->setObjectName("alertActionPair");
        auto* row = new QHBoxLayout(pairRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* left = make(order[0], pairRow_);
        auto* right = make(order[1], pairRow_);
        left->setProperty("first", !hasText);
        right->setProperty("first", !hasText);
        right->setProperty("trailing", true);
        row->addWidget(left, 1);
        row->addWidget(right, 1);
        column->addWidget(pairRow_);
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

void AlertController::loadView() {
    auto* v = new QWidget;
    v->setObjectName("alertBackdrop");
    v->setProperty("ecmDimsBelow", true);
    v->setAttribute(Qt::WA_StyledBackground, true);
    v->setFocusPolicy(Qt::StrongFocus);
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
    auto addText = [&](const std::optional<QString>& text, const char* name) {
        if (!text || text->isEmpty()) return;
        auto* l = new QLabel(withBreakOpportunities(*text), card_);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        l->setContentsMargins(16, 2, 16, 8);
        column->addWidget(l);
    };
    addText(title_, "alertTitle");
    addText(message_, "alertMessage");
    outer->addWidget(card_);
    setView(v);
    placeActions();
    if (style_ == Style::Alert) outer->addStretch(1);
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
    if (isViewLoaded() && watched == view() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            for (std::size_t i = 0; i < actions_.size(); ++i)
                if (actions_[i].style == AlertAction::Style::Cancel) {
                    tapActionAtIndex(i);
                    return true;
                }
        }
    }
    return ViewController::eventFilter(watched, e);
}

} // namespace ui
