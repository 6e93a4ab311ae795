/*
 * Checks how a link reaches the application, either from its own arguments or from a second start.
 * The first test calls the static argument parser alone. The second opens a real local socket,
 * forwards links to it and runs the event loop until the event sink has received one.
 */
#include "host/plugins/app_links_plugin.h"
#include "tests/support/event_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(AppLinksPlugin, TakesOnlyHttpsLinksFromArguments)
{
    using host::AppLinksPlugin;
    const QString link = QStringLiteral("https://app.example.com/alerts?alertId=4");
    EXPECT_EQ(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis"), link}), link);
    // The backend address is https too, but it is the value of --backend and must not be taken for
    // the link.
    EXPECT_EQ(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis"), QStringLiteral("--backend"),
                                                 QStringLiteral("https://backend.example.com"), link}),
              link);
    EXPECT_TRUE(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis"), QStringLiteral("file:///etc/passwd")})
                    .isEmpty());
    EXPECT_TRUE(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis"), QStringLiteral("http://x.example.com/")})
                    .isEmpty());
    EXPECT_TRUE(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis")}).isEmpty());
}

TEST(AppLinksPlugin, SecondStartHandsItsLinkToTheRunningInstance)
{
    // The process id keeps test runs going on at the same time from meeting on one socket name.
    const QString name = QStringLiteral("vo-test-links-%1").arg(QCoreApplication::applicationPid());
    const QString initial = QStringLiteral("https://app.example.com/dashboards");
    host::AppLinksPlugin plugin({QStringLiteral("vorantis"), initial}, nullptr);
    ASSERT_TRUE(plugin.listen(name));
    QStringList links;
    plugin.setEventSink([&](const QString &event, const QVariant &v) {
        if (event == QLatin1String("link"))
            links << v.toString();
    });
    auto f = plugin.invoke(QStringLiteral("getInitialLink"), {});
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(f.result().value.toString(), initial);

    // A second listener on the same name is refused while the first answers.
    host::AppLinksPlugin second({}, nullptr);
    EXPECT_FALSE(second.listen(name));

    const QString link = QStringLiteral("https://app.example.com/approve/ch-1");
    ASSERT_TRUE(host::AppLinksPlugin::forwardToRunningInstance(name, link));
    // Sending succeeds even for this scheme; it is the receiving side that drops it, as the final
    // comparison shows.
    ASSERT_TRUE(host::AppLinksPlugin::forwardToRunningInstance(name, QStringLiteral("javascript:alert(1)")));
    ASSERT_TRUE(vo::test::processUntil([&] { return !links.isEmpty(); }));
    // Gives the second message time to arrive as well, so that a wrongly accepted one would show
    // up in the list.
    vo::test::drainEvents();
    EXPECT_EQ(links, QStringList{link});
}

} // namespace
