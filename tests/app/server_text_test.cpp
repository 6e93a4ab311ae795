// The whole client against the stand-in, which names a dashboard, a standing
// alarm and a person with text that turns its direction round
// ("\u202Egnp.exe", which would read "exe.png"): each screen that shows them
// shows the characters as written, in every label, button, tooltip and name
// it gives assistive technology.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/sites/fleet_status.h"
#include "app/domain/entities/inert_text.h"
#include "app/features/alerts/alert_provider.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "tests/app/composed_client.h"
#include "tests/support/event_loop.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vo;

namespace {

// The control character comes first and "gnp.exe" follows it. The test waits for "gnp.exe" alone,
// so it finds the text whether the control was removed, replaced or left in.
const QString kTurned = QStringLiteral("\u202Egnp.exe");

// Gathers the fleet status source and the alert sources into the one list that ComposedClient
// takes at construction.
std::vector<reactive::Override> serverTextSources()
{
    std::vector<reactive::Override> o{orbendFleetStatusSourceOverride()};
    for (auto &a : alertSourceOverrides())
        o.push_back(std::move(a));
    return o;
}

struct ServerText : ::testing::Test, test::ComposedClient {
    ServerText() : ComposedClient(serverTextSources()) {}

    // Every text the visible widgets show or tell.
    QStringList shownTexts() const
    {
        // Hidden widgets are passed over, so a page that is built but not on view adds nothing.
        // Names, descriptions and tooltips are taken from widgets of any type, the text itself
        // only from labels, buttons and line edits.
        QStringList out;
        for (QWidget *w : app->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            out << w->accessibleName() << w->accessibleDescription() << w->toolTip();
            if (auto *label = qobject_cast<QLabel *>(w))
                out << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                out << button->text();
            else if (auto *edit = qobject_cast<QLineEdit *>(w))
                out << edit->text();
        }
        out.removeAll(QString());
        return out;
    }
};

TEST_F(ServerText, ATitleThatTurnsItsDirectionRoundShowsAsWrittenOnEveryScreen)
{
    sim::Backend &backend = sim.backend();
    const sim::Site *site = backend.plant().site(QStringLiteral("north-works"));
    ASSERT_TRUE(site);
    std::optional<boost::json::object> pumps = backend.dashboards().dashboardFor(*site, "north-works-pumps");
    ASSERT_TRUE(pumps);
    (*pumps)["title"] = kTurned.toStdString();
    backend.dashboards().save(*site, *pumps, true);
    // Here the control lands in the middle of the title, after "Boiler 1 ", so a check of the
    // first character alone would not do.
    for (auto &rule : backend.alerts().book().site(QStringLiteral("north-works"))->rules)
        if (rule.title == QLatin1String("Boiler 1 running warm"))
            rule.title = QStringLiteral("Boiler 1 ") + kTurned;
    backend.accounts().findByEmail(QStringLiteral("operator@demo.vorantis.test"))->name = kTurned;
    ASSERT_TRUE(openSignedIn("manager@demo.vorantis.test", "Manager-demo-1"));

    for (const char *location : {"/alerts", "/dashboards", "/team"}) {
        SCOPED_TRACE(location);
        app->router().go(QString::fromLatin1(location));
        // The wait gives the check below its meaning: a screen still empty would hold no direction
        // controls either.
        ASSERT_TRUE(test::processUntil([&] {
            const QStringList texts = shownTexts();
            return std::any_of(texts.begin(), texts.end(),
                               [](const QString &t) { return t.contains(QLatin1String("gnp.exe")); });
        })) << shownTexts().join(u'|').toStdString();
        // Collected afresh and checked in full, not just the texts that contain "gnp.exe".
        for (const QString &text : shownTexts())
            EXPECT_FALSE(hasDirectionControls(text)) << text.toStdString();
    }
}

} // namespace
