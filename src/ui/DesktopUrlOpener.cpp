/*
 * Rewrites an address into the form the desktop opener takes, runs that opener as a child process
 * and answers the caller once with whether the address was handed over. desktopAddress rewrites
 * phone and mail links, and refuses anything that strict QUrl parsing rejects or that has no
 * scheme. handOver then runs runOpener on the main thread, queuing it there when it is called from
 * another thread. Within runOpener, the process's exit, a failure to start and the patience timer
 * all answer through one shared flag, so only the first of them reaches the caller.
 */
#include "ui/DesktopUrlOpener.h"

#include "platform/Log.h"
#include "ui/MailLink.h"
#include "ui/PhoneLink.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace ui {

namespace {

// Without an application instance no thread counts as the main one, so callers check for the
// instance separately.
bool onMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The scheme alone goes to the log: addresses carry mail texts and search words.
std::string schemeOf(const std::string& address) {
    // desktopAddress has already required a scheme, so the colon is there and only the text before
    // it is kept.
    return address.substr(0, address.find(':'));
}

void runOpener(const QString& program, std::chrono::milliseconds patience,
               const std::string& address, platform::UrlOpener::Completion done) {
    // The process lives with the application: an opener still running when the app ends goes
    // with it, while the program it started stays.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments({QString::fromStdString(address)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared by the copies of `answer` in all three handlers. For example, if the opener exits
    // with 0 after 2 s, the answer is true and deleting the process drops the 5 s timer. If the
    // opener is still running at 5 s, the timer answers true and the later exit answers nothing.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done = std::move(done)](bool handedOver) {
        if (*answered) return;
        *answered = true;
        done(handedOver);
    };
    const std::string what = schemeOf(address);
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer, what, program](int code, QProcess::ExitStatus status) {
                         const bool ok = status == QProcess::NormalExit && code == 0;
                         if (!ok)
                             platform::log("DesktopUrlOpener: " + program.toStdString() +
                                           " did not open the " + what + ": address (" +
                                           (status == QProcess::NormalExit
                                                ? "exit status " + std::to_string(code)
                                                : std::string("crashed")) +
                                           ")");
                         answer(ok);
                         // deleteLater rather than delete: the process is still emitting the
                         // signal that runs this handler.
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, answer, program](QProcess::ProcessError error) {
                         // A crash also ends in `finished`, which logs and answers it. A process
                         // that never started emits no `finished`, so this is the only answer it
                         // gets.
                         if (error != QProcess::FailedToStart) return;
                         platform::log("DesktopUrlOpener: " + program.toStdString() +
                                       " cannot be started");
                         answer(false);
                         process->deleteLater();
                     });
    // The process is the timer's context, so an opener that has already ended and been deleted
    // stops the timer from firing.
    QTimer::singleShot(patience, process, [process, answer] {
        answer(true);
        // What the opener does from now on is the program's business.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    });
    // An app that quits is told nothing more: the alert and the screens are going.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process,
                     [process] { QObject::disconnect(process, nullptr, nullptr, nullptr); });
    // Started only after every handler is connected, so no signal from the start is missed.
    process->start();
}

} // namespace

DesktopUrlOpener::DesktopUrlOpener(QString program, std::chrono::milliseconds patience)
    : program_(std::move(program)), patience_(patience) {
    // Explicit program first, then the environment variable, read once here, then the default. An
    // empty argument with the variable unset gives "xdg-open".
    if (program_.isEmpty()) program_ = qEnvironmentVariable(kProgramVariable);
    if (program_.isEmpty()) program_ = QString::fromLatin1(kDefaultProgram);
}

std::optional<std::string> DesktopUrlOpener::desktopAddress(const std::string& url) {
    std::string address = url;
    // Phone links come as people write numbers ("tel://+39 02 …"), which no URL parser takes:
    // the desktop gets the number's RFC 3966 form, and only a number.
    if (isPhoneLink(url)) {
        auto uri = phoneCallUri(url);
        if (!uri) {
            platform::log("DesktopUrlOpener: not a phone number: " + url);
            return std::nullopt;
        }
        address = *uri;
    } else if (isMailLink(url)) {
        // A mail link whose fields cannot be kept becomes an empty string, which has no scheme and
        // is refused below.
        address = mailtoWithMailFieldsOnly(url).value_or(std::string());
    }
    QUrl u(QString::fromStdString(address), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) {
        platform::log("DesktopUrlOpener: not an address: " + url);
        return std::nullopt;
    }
    // Fully encoded, so the opener's single argument carries no raw spaces or non-ASCII; a space
    // becomes %20.
    return u.toString(QUrl::FullyEncoded).toStdString();
}

void DesktopUrlOpener::handOver(const std::string& url, Completion done) {
    auto address = desktopAddress(url);
    if (!address) {
        // A refusal is answered on the main thread whenever an application exists, either directly
        // or queued. Without an application it is answered at once on the calling thread.
        if (onMainThread() || !QCoreApplication::instance())
            done(false);
        else
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    if (onMainThread()) {
        runOpener(program_, patience_, *address, std::move(done));
        return;
    }
    // Here the caller is off the main thread, or no application exists. With no application there
    // is no loop to queue onto, so the caller gets false at once.
    if (!QCoreApplication::instance()) {
        platform::log("DesktopUrlOpener: no application to run the opener from");
        done(false);
        return;
    }
    // Processes and their answers belong to the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [program = program_, patience = patience_, address = *address,
         done = std::move(done)]() mutable {
            // The lambda is mutable so that the captured completion can be moved on into
            // runOpener.
            runOpener(program, patience, address, std::move(done));
        },
        Qt::QueuedConnection);
}

} // namespace ui
