#pragma once

#include "ui/ViewController.h"
#include "ui_MailComposer.h"

#include <memory>
#include <string>

namespace ui {

class MailComposer;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    // The delegate dismisses the composer.
    virtual void mailComposeControllerDidFinish(MailComposer& composer,
                                                MailComposeResult result) = 0;
};

// The compose screen: one recipient, a subject and a plain-text body. Send hands the mail to the
// desktop mail program as a mailto: address through the URL opener; the composer reports Sent
// and goes once the opener answers that a program took it, and stays with its text otherwise.
// While it waits for that answer the mail is what was handed over: the fields take no typing and
// Cancel and Escape do nothing; Send looks disabled and keeps the focus; a notice says so, and a
// screen reader hears the composer busy and the notice as the description of Send.
class MailComposer : public UiViewController<Ui::MailComposer> {
    Q_OBJECT
public:
    MailComposer();

    // Mail can be handed over when a URL opener is installed.
    static bool canSendMail();

    void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> d) { delegate_ = std::move(d); }
    // Only the first recipient is used.
    void setToRecipients(const QStringList& recipients);
    void setSubject(const QString& subject);
    // Bodies are plain text; an HTML body is shown and sent as its text.
    void setMessageBody(const QString& body, bool isHTML = false);

    QString recipient() const;
    QString subject() const;
    QString body() const;

    // The RFC 6068 address of a mail: every field percent-encoded as UTF-8, line breaks in the
    // body as CRLF, none in the recipient or the subject.
    static std::string mailtoUrl(const std::string& recipient, const std::string& subject,
                                 const std::string& body);

    // Escape cancels: nothing is handed over. While the mail is being handed over it does
    // nothing.
    bool escapePressed() override;
    // The mail program is being asked.
    bool isSending() const { return sending_; }
    // The body, where the user writes.
    QWidget* preferredFocusWidget() override;

public slots:
    void send();
    void cancel();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void finish(MailComposeResult result);
    // While the mail program is asked: Send looks disabled, the rest is disabled, the wait is
    // shown and told.
    void showWaiting(bool waiting);

    std::weak_ptr<MailComposeDelegate> delegate_;
    QString recipient_, subject_, body_;
    bool finished_ = false;
    // Handed to the URL opener, its answer not yet come.
    bool sending_ = false;
};

// The composer's view: busy to a screen reader while the mail is handed over.
class MailComposerView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

private:
    bool busy_ = false;
};

} // namespace ui
