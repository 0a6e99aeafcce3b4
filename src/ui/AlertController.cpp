#include "ui/AlertController.h"

#include "ui/Window.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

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
    // Actions added after the view exists still show.
    if (isViewLoaded()) {
        auto* card = view()->findChild<QFrame*>("alertCard");
        if (card) {
            auto* b = new QPushButton(actions_.back().title, card);
            b->setObjectName("alertAction");
            std::size_t index = actions_.size() - 1;
            connect(b, &QPushButton::clicked, this, [this, index] { tapActionAtIndex(index); });
            card->layout()->addWidget(b);
            buttons_.push_back(b);
            styleButtons();
        }
    }
}

void AlertController::setTintColor(const QColor& c) {
    tint_ = c;
    styleButtons();
}

void AlertController::styleButtons() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto style = actions_[i].style;
        QColor color = style == AlertAction::Style::Destructive ? QColor("#ff3b30") : tint_;
        // Without a title the first action needs no line above it.
        buttons_[i]->setProperty("first", i == 0 && !view()->findChild<QLabel*>());
        buttons_[i]->setProperty("actionStyle", style == AlertAction::Style::Cancel ? "cancel"
                                                : style == AlertAction::Style::Destructive
                                                    ? "destructive"
                                                    : "default");
        buttons_[i]->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-weight: %2; }")
                .arg(color.name(), style == AlertAction::Style::Cancel ? "bold" : "normal"));
    }
}

void AlertController::loadView() {
    auto* v = new QWidget;
    v->setObjectName("alertBackdrop");
    v->setAttribute(Qt::WA_StyledBackground, true);
    v->setFocusPolicy(Qt::StrongFocus);
    v->installEventFilter(this);
    auto* outer = new QVBoxLayout(v);
    outer->setContentsMargins(style_ == Style::Alert ? 48 : 8, 8, style_ == Style::Alert ? 48 : 8,
                              16);
    auto* card = new QFrame(v);
    card->setObjectName("alertCard");
    card->setProperty("sheet", style_ == Style::ActionSheet);
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(card);
    const bool hasText = (title_ && !title_->isEmpty()) || (message_ && !message_->isEmpty());
    column->setContentsMargins(0, hasText ? 12 : 0, 0, 0);
    column->setSpacing(0);
    auto addText = [&](const std::optional<QString>& text, const char* name) {
        if (!text || text->isEmpty()) return;
        auto* l = new QLabel(*text, card);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        l->setContentsMargins(16, 2, 16, 6);
        column->addWidget(l);
    };
    addText(title_, "alertTitle");
    addText(message_, "alertMessage");
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        auto* b = new QPushButton(actions_[i].title, card);
        b->setObjectName("alertAction");
        connect(b, &QPushButton::clicked, this, [this, i] { tapActionAtIndex(i); });
        column->addWidget(b);
        buttons_.push_back(b);
    }
    if (style_ == Style::Alert) {
        outer->addStretch(1);
        outer->addWidget(card);
        outer->addStretch(1);
    } else {
        outer->addStretch(1);
        outer->addWidget(card);
    }
    setView(v);
    styleButtons();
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
