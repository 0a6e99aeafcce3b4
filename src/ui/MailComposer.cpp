#include "ui/MailComposer.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/http/HttpClient.h"
#include "ui/Strings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>

namespace ui {

namespace {

// Header fields are one line: line breaks become blanks.
std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A line edit shows the end of a text set in it, where its cursor goes: a long subject is read
// from its start.
void showFromStart(QLineEdit* field, const QString& text) {
    field->setText(text);
    field->setCursorPosition(0);
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

class ComposerAccessible : public QAccessibleWidget {
public:
    explicit ComposerAccessible(MailComposerView* view) : QAccessibleWidget(view) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = static_cast<MailComposerView*>(widget())->isBusy();
        return s;
    }
};

QAccessibleInterface* composerFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ui::MailComposerView"))
        return new ComposerAccessible(static_cast<MailComposerView*>(object));
    return nullptr;
}

} // namespace

void MailComposerView::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

MailComposer::MailComposer() = default;

bool MailComposer::canSendMail() {
    return platform::current().urlOpener != nullptr;
}

void MailComposer::setToRecipients(const QStringList& recipients) {
    recipient_ = recipients.isEmpty() ? QString() : recipients.front();
    if (isViewLoaded()) showFromStart(ui.toField, recipient_);
}

void MailComposer::setSubject(const QString& subject) {
    subject_ = subject;
    if (isViewLoaded()) showFromStart(ui.subjectField, subject_);
}

void MailComposer::setMessageBody(const QString& body, bool isHTML) {
    (void)isHTML;
    body_ = body;
    if (isViewLoaded()) ui.bodyField->setPlainText(body_);
}

QString MailComposer::recipient() const {
    return isViewLoaded() ? ui.toField->text() : recipient_;
}
QString MailComposer::subject() const {
    return isViewLoaded() ? ui.subjectField->text() : subject_;
}
QString MailComposer::body() const {
    return isViewLoaded() ? ui.bodyField->toPlainText() : body_;
}

void MailComposer::loadView() {
    static const bool installed = (QAccessible::installFactory(composerFactory), true);
    (void)installed;
    auto* w = new MailComposerView;
    ui.setupUi(w);
    setView(w);
}

void MailComposer::viewDidLoad() {
    ViewController::viewDidLoad();
    ui.titleLabel->setText(loc("strlocMail_NewMessage"));
    ui.cancelButton->setText(loc("strlocMail_Cancel"));
    ui.sendButton->setText(loc("strlocMail_Send"));
    ui.sendButton->setObjectName("sendButton");
    ui.sendingNotice->setText(loc("strlocMail_Sending"));
    ui.sendingNotice->setVisible(false);
    ui.toLabel->setText(loc("strlocMail_To"));
    ui.subjectLabel->setText(loc("strlocMail_Subject"));
    showFromStart(ui.toField, recipient_);
    showFromStart(ui.subjectField, subject_);
    ui.bodyField->setPlainText(body_);
    // Tab moves on to the next field instead of writing a tab into the mail.
    ui.bodyField->setTabChangesFocus(true);
    ui.toField->setAccessibleName(ui.toLabel->text());
    ui.subjectField->setAccessibleName(ui.subjectLabel->text());
    ui.bodyField->setAccessibleName(ui.titleLabel->text());
    connect(ui.sendButton, &QPushButton::clicked, this, &MailComposer::send);
    connect(ui.cancelButton, &QPushButton::clicked, this, &MailComposer::cancel);
}

std::string MailComposer::mailtoUrl(const std::string& recipient, const std::string& subject,
                                    const std::string& body) {
    std::string url = "mailto:" + platform::http::encodeComponent(trim(oneLine(recipient)), "@");
    std::string query;
    auto add = [&query](const char* name, const std::string& value) {
        if (value.empty()) return;
        query += query.empty() ? "?" : "&";
        query += name;
        query += '=';
        query += platform::http::encodeComponent(value);
    };
    add("subject", oneLine(subject));
    add("body", crlf(body));
    return url + query;
}

void MailComposer::send() {
    if (finished_ || sending_) return;
    const std::string url =
        mailtoUrl(recipient().toStdString(), subject().toStdString(), body().toStdString());
    auto opener = platform::current().urlOpener;
    if (!opener) {
        platform::log("MailComposer: no way to hand the mail to a mail program");
        return;
    }
    sending_ = true;
    showWaiting(true);
    // The composer goes only once a mail program has the mail; until then what the user wrote
    // stays, and a refusal (told to the user by the opener's alert) leaves it to be sent again.
    std::weak_ptr<ViewController> weak = weakSelf();
    opener->open(url, [weak](bool handedOver) {
        auto self = std::static_pointer_cast<MailComposer>(weak.lock());
        if (!self) return;
        self->sending_ = false;
        if (handedOver) {
            self->finish(MailComposeResult::Sent);
            return;
        }
        platform::log("MailComposer: the mail could not be handed to the mail program");
        self->showWaiting(false);
    });
}

void MailComposer::showWaiting(bool waiting) {
    if (!isViewLoaded()) return;
    // Not disabled: a disabled button would give its focus to "A:", where the next keys would
    // edit the address. It keeps the focus and looks disabled; presses wait with it.
    QPushButton* button = ui.sendButton;
    button->setProperty("ecmWaiting", waiting);
    button->style()->unpolish(button);
    button->style()->polish(button);
    if (waiting)
        button->setCursor(Qt::BusyCursor);
    else
        button->unsetCursor();
    // A field about to take no keys gives the focus to Send (a click leaves it in the field).
    if (QWidget* focus = QApplication::focusWidget();
        waiting && focus && focus != button && view()->isAncestorOf(focus))
        button->setFocus(Qt::OtherFocusReason);
    // What is handed over is what shows: nothing more is typed into it meanwhile.
    for (QWidget* w : {static_cast<QWidget*>(ui.toField), static_cast<QWidget*>(ui.subjectField),
                       static_cast<QWidget*>(ui.bodyField), static_cast<QWidget*>(ui.cancelButton)})
        w->setEnabled(!waiting);
    ui.sendingNotice->setVisible(waiting);
    static_cast<MailComposerView*>(view())->setBusy(waiting);
    // Said where the focus is, as the description of Send.
    button->setAccessibleDescription(waiting ? ui.sendingNotice->text() : QString());
}

bool MailComposer::escapePressed() {
    // Taken, so that it closes nothing below either.
    if (!sending_) cancel();
    return true;
}

QWidget* MailComposer::preferredFocusWidget() {
    return view() ? ui.bodyField : nullptr;
}

void MailComposer::cancel() {
    // The mail is in the mail program's hands: its answer decides.
    if (sending_) return;
    finish(MailComposeResult::Cancelled);
}

void MailComposer::finish(MailComposeResult result) {
    if (finished_) return;
    finished_ = true;
    auto self = shared_from_this();
    if (auto d = delegate_.lock())
        d->mailComposeControllerDidFinish(*this, result);
    else
        dismissViewControllerAnimated(true);
}

} // namespace ui
