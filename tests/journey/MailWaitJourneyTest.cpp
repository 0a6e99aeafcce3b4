// A user whose mail program is slow to take a mail: while it is asked, the composer holds what
// was handed over (the fields take no typing, Escape and "Annulla" drop nothing), the wait is
// shown and heard, and a refusal comes back to the composer with the text as written.
#include "HeardEvents.h"
#include "JourneySupport.h"
#include "platform/Platform.h"
#include "platform/UrlOpener.h"
#include "ui/MailComposer.h"
#include "ui/Strings.h"
#include "ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace journey {
namespace {

// Stands for the desktop's opener: records each address and answers only when the test says.
class SlowMailProgram final : public platform::UrlOpener {
public:
    void answer(bool handedOver) {
        auto done = std::exchange(done_, {});
        if (done) done(handedOver);
    }
    bool asked() const { return static_cast<bool>(done_); }
    std::vector<std::string> handed;

protected:
    void handOver(const std::string& url, Completion done) override {
        handed.push_back(url);
        done_ = std::move(done);
    }

private:
    Completion done_;
};

class MailWaitJourney : public JourneyTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startApp());
        platform::current().urlOpener = mailProgram_;
        ASSERT_TRUE(tap("Info"));
        ASSERT_TRUE(waitForTitle("Informazioni"));
        ASSERT_TRUE(tapRow("Contatti"));
        ASSERT_TRUE(waitForTitle("Contatti"));
        ASSERT_TRUE(tap("Contattaci"));
        ASSERT_TRUE(tapAction("Scrivi a segreteria@quorvel-education.example"));
        ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(body() && send());
        ASSERT_TRUE(click(body()));
        type("Vorrei sapere le date del corso BLS.");
    }
    QPlainTextEdit* body() const { return qobject_cast<QPlainTextEdit*>(findNamed("bodyField")); }
    QPushButton* send() const { return qobject_cast<QPushButton*>(findNamed("sendButton")); }
    QLineEdit* subject() const { return qobject_cast<QLineEdit*>(findNamed("subjectField")); }
    // The composer shown, if it is the screen on top.
    QWidget* composer() const {
        QWidget* top = topScreen();
        return top && top->inherits("ui::MailComposerView") ? top : nullptr;
    }
    static constexpr const char* kMail =
        "mailto:segreteria@quorvel-education.example?body=Vorrei%20sapere%20le%20date%20del%20"
        "corso%20BLS.";

    std::shared_ptr<SlowMailProgram> mailProgram_ = std::make_shared<SlowMailProgram>();
};

TEST_F(MailWaitJourney, WhatIsTypedWhileTheMailIsHandedOverIsNotTakenAndTheMailIsAsShown) {
    ASSERT_TRUE(click(send()));
    ASSERT_TRUE(eventually([&] { return mailProgram_->asked(); }));
    ASSERT_EQ(mailProgram_->handed, std::vector<std::string>{kMail});

    // The user goes on writing, in the body and in the subject: nothing is taken, and the fields
    // look it.
    EXPECT_FALSE(body()->isEnabled());
    EXPECT_FALSE(subject()->isEnabled());
    if (findNamed("bodyField")) (void)click(body());
    type(" E anche il prezzo.");
    (void)click(subject());
    type("Domanda");
    EXPECT_EQ(body()->toPlainText(), "Vorrei sapere le date del corso BLS.");
    EXPECT_EQ(subject()->text(), "");

    // The mail program takes it: the composer goes, and what it took is what was shown.
    mailProgram_->answer(true);
    ASSERT_TRUE(waitForTitle("Contatti"));
    EXPECT_EQ(mailProgram_->handed, std::vector<std::string>{kMail});
}

TEST_F(MailWaitJourney, TheWaitIsHeardEscapeKeepsTheMailAndARefusalComesBackToTheComposer) {
    HeardEvents heard;
    heard.listen();
    // From the keyboard: Tab to "Invia", Return.
    for (int i = 0; i < 10 && QApplication::focusWidget() != send(); ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), send());
    QWidget* view = composer();
    ASSERT_TRUE(view);
    QAccessibleInterface* composerHeard = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* sendHeard = QAccessible::queryAccessibleInterface(send());
    ASSERT_TRUE(composerHeard && sendHeard);
    EXPECT_FALSE(composerHeard->state().busy);
    heard.clear();
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return mailProgram_->asked(); }));
    ASSERT_TRUE(waitUntilIdle());

    // Heard: the composer is busy, and where the focus is the wait is said, in Italian.
    const QString notice = ui::loc("strlocMail_Sending");
    EXPECT_EQ(notice, QStringLiteral("Consegna del messaggio al programma di posta…"));
    EXPECT_TRUE(composerHeard->state().busy);
    bool busyHeard = false, noticeHeard = false;
    for (const HeardEvent& h : heard) {
        busyHeard |= h.type == QAccessible::StateChanged && h.object == view;
        noticeHeard |= h.type == QAccessible::DescriptionChanged && h.object == send() && h.focused;
    }
    EXPECT_TRUE(busyHeard) << "the composer's busy state is not told";
    EXPECT_TRUE(noticeHeard) << "the wait is not said where the focus is";
    EXPECT_EQ(sendHeard->text(QAccessible::Description), notice);
    EXPECT_TRUE(findText(notice)) << "the wait is not shown";

    // Escape and "Annulla" drop nothing while the mail program has the mail.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(composer(), view);
    (void)click(findNamed("cancelButton"));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(composer(), view);

    // It refuses: the alert comes over the composer, which is still there with its text.
    mailProgram_->answer(false);
    ASSERT_TRUE(eventually([&] { return !actionTitles().isEmpty(); }));
    ASSERT_TRUE(waitUntilIdle());
    QWidget* alert = topScreen();
    ASSERT_NE(alert, view);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_FALSE(composerHeard->state().busy);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(composer(), view);
    EXPECT_EQ(body()->toPlainText(), "Vorrei sapere le date del corso BLS.");
    EXPECT_TRUE(body()->isEnabled());
    EXPECT_EQ(sendHeard->text(QAccessible::Description), QString());
    EXPECT_FALSE(findText(notice));

    // Now Escape closes it, sending nothing more.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForTitle("Contatti"));
    EXPECT_EQ(mailProgram_->handed.size(), 1u);
}

} // namespace
} // namespace journey
