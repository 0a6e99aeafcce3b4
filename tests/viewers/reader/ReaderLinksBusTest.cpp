// A document's links as a screen reader gets them over the AT-SPI bus, through Qt's own bridge:
// objects of role "link" named by their words and address, whose action follows them. The suite
// needs an X display, a session bus and the bridge switched on; tests/viewers/reader/atspi-bus-test
// runs it so (its name keeps it out of the ordinary runs).
#include "platform/UrlOpener.h"
#include "platform/pdf/PdfTestFiles.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderViewController.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTest>
#include <functional>
#include <optional>

namespace {

using viewers_test::ViewersTest;

// An object of the AT-SPI tree: the bus name of its application and its path.
struct Node {
    QString service;
    QString path;
};

class Bus {
public:
    explicit Bus(QDBusConnection connection) : connection_(std::move(connection)) {}

    // The application answers on the thread this runs on: the call waits in an event loop.
    std::optional<QDBusMessage> call(const Node& node, const QString& interface,
                                     const QString& method, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        m.setArguments(args);
        QDBusMessage reply = connection_.call(m, QDBus::BlockWithGui, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << method.toStdString() << " on " << node.path.toStdString() << ": "
                          << reply.errorMessage().toStdString();
            return std::nullopt;
        }
        return reply;
    }
    QVariant property(const Node& node, const QString& interface, const QString& name) {
        auto reply = call(node, "org.freedesktop.DBus.Properties", "Get", {interface, name});
        if (!reply || reply->arguments().isEmpty()) return {};
        return reply->arguments().front().value<QDBusVariant>().variant();
    }
    QString name(const Node& node) {
        return property(node, "org.a11y.atspi.Accessible", "Name").toString();
    }
    QString roleName(const Node& node) {
        auto reply = call(node, "org.a11y.atspi.Accessible", "GetRoleName");
        return reply && !reply->arguments().isEmpty() ? reply->arguments().front().toString()
                                                      : QString();
    }
    std::vector<Node> children(const Node& node) {
        std::vector<Node> out;
        auto reply = call(node, "org.a11y.atspi.Accessible", "GetChildren");
        if (!reply || reply->arguments().isEmpty()) return out;
        const QDBusArgument list = reply->arguments().front().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            out.push_back({service, path.path()});
        }
        list.endArray();
        return out;
    }
    // Every object below `node` for which `visit` holds, depth first.
    void walk(const Node& node, const std::function<void(const Node&)>& visit, int depth = 0) {
        if (depth > 40) return;
        visit(node);
        for (const Node& child : children(node))
            walk(child, visit, depth + 1);
    }

private:
    QDBusConnection connection_;
};

class DISABLED_ReaderLinksOnTheBus : public ViewersTest {};

TEST_F(DISABLED_ReaderLinksOnTheBus, ALinkIsAnObjectOfRoleLinkWhoseActionFollowsIt) {
    if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no display";
    // A client of its own reaches the application through the bus daemon, as a screen reader
    // does.
    QDBusMessage ask = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                      "org.a11y.Bus", "GetAddress");
    const QDBusMessage address = QDBusConnection::sessionBus().call(ask);
    ASSERT_EQ(address.type(), QDBusMessage::ReplyMessage) << address.errorMessage().toStdString();
    QDBusConnection client =
        QDBusConnection::connectToBus(address.arguments().front().toString(), "screen-reader-test");
    ASSERT_TRUE(client.isConnected());

    std::vector<pdf_test::PageSpec> specs(1);
    specs[0].width = 300;
    specs[0].height = 400;
    specs[0].content = "BT /F1 14 Tf 40 340 Td (Sito del provider) Tj ET";
    specs[0].extra = "/Annots [<< /Subtype /Link /Rect [36 335 170 355] /A << /S /URI /URI "
                     "(https://ok.invalid/) >> >>]";
    const auto file = documents() / "bus.pdf";
    pdf_test::writeFile(file, pdf_test::makeDocument(specs));
    auto document = ReaderDocument::withDocumentFilePath(file, "");
    ASSERT_TRUE(document);
    auto reader = ReaderViewController::initWithReaderDocument(document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    nav->presentViewController(reader, false);
    pump();
    pump();
    ReaderContentPage* page = reader->contentViews().at(1)->contentPage();
    ASSERT_TRUE(pumpUntil([&] { return page->pageText() != nullptr; }));

    // The desktop's registry lists the applications on the bus: here only this one.
    Bus bus(client);
    const Node desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    std::vector<Node> applications;
    ASSERT_TRUE(pumpUntil([&] {
        applications = bus.children(desktop);
        return !applications.empty();
    })) << "no application on the accessibility bus";
    std::vector<Node> links;
    QStringList names;
    for (const Node& application : applications)
        bus.walk(application, [&](const Node& node) {
            if (bus.roleName(node) != "link") return;
            links.push_back(node);
            names << bus.name(node);
        });
    ASSERT_EQ(links.size(), 1u) << names.join(" | ").toStdString();
    EXPECT_EQ(names.front(), "Sito del provider, https://ok.invalid/");

    ASSERT_GE(bus.property(links.front(), "org.a11y.atspi.Action", "NActions").toInt(), 1);
    auto actionName = bus.call(links.front(), "org.a11y.atspi.Action", "GetName", {0});
    ASSERT_TRUE(actionName);
    EXPECT_EQ(actionName->arguments().front().toString().toLower(), "press");
    auto* opener = dynamic_cast<platform::RecordingUrlOpener*>(platform::current().urlOpener.get());
    ASSERT_TRUE(opener);
    ASSERT_TRUE(bus.call(links.front(), "org.a11y.atspi.Action", "DoAction", {0}));
    ASSERT_TRUE(pumpUntil([&] { return !opener->opened().empty(); }));
    EXPECT_EQ(opener->opened().back(), "https://ok.invalid/");
    QDBusConnection::disconnectFromBus("screen-reader-test");
}

} // namespace
