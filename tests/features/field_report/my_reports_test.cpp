// "Your reports": what each row says and how its tracker status is drawn, and
// the list as the stand-in answers it, empty, or not at all.

#include "app/core/config/freshness_clock.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/field_report/my_reports.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Row wording and pill colours are checked by handing ReportStatus values straight to
// reportStatusPill and reportRowMeta, with this fixed time as "now" so the ages come out exact.
// The list tests mount the real content through ListRig, on the outbox rig's client and clock.
// They call open(), then settled(), and only then look at the body, the keyed widgets or the
// notices. A fault has to be set before open(), so that the first read meets it.
const QDateTime kListNow(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

ReportStatus statusOf(std::optional<QString> name, std::optional<QString> category)
{
    ReportStatus s;
    s.statusName = std::move(name);
    s.statusCategory = std::move(category);
    return s;
}

TEST(MyReportsRows, DrawTheTrackerStatusByItsGroup)
{
    const VorantisColors &c = VorantisColors::dark();
    struct Case {
        std::optional<QString> name;
        std::optional<QString> category;
        std::optional<QColor> color;
    };
    // A category outside the known groups, such as "triage", and no category at all both fall back
    // to textSecondary. The last case shows that the name decides whether there is a pill: without
    // one, even "done" draws nothing.
    for (const Case &k : std::vector<Case>{
             {QStringLiteral("Done"), QStringLiteral("done"), c.ok},
             {QStringLiteral("In progress"), QStringLiteral("in_progress"), c.accent},
             {QStringLiteral("Won't do"), QStringLiteral("cancelled"), c.textTertiary},
             {QStringLiteral("In review"), QStringLiteral("triage"), c.textSecondary},
             {QStringLiteral("To do"), std::nullopt, c.textSecondary},
             {std::nullopt, QStringLiteral("done"), std::nullopt},
         }) {
        const auto pill = reportStatusPill(statusOf(k.name, k.category), c);
        // This has to stop the test on a mismatch, because the colour and name are dereferenced
        // below whenever a pill came back.
        ASSERT_EQ(pill.has_value(), k.color.has_value()) << k.name.value_or("(none)").toStdString();
        if (pill) {
            EXPECT_EQ(pill->first, *k.color);
            EXPECT_EQ(pill->second, *k.name);
        }
    }
}

TEST(MyReportsRows, SayTheReferenceAndTheAge)
{
    ReportStatus s;
    s.humanId = QStringLiteral("FR-1042");
    // The unit changes with the age: 59 seconds stays in seconds, 10800 becomes 3h and 172800
    // becomes 2d. The case of -30 puts createdAt half a minute after now, as clocks that disagree
    // can do, and is held at 0s.
    for (auto [ago, text] : {std::pair<qint64, const char *>{59, "FR-1042 · 59s ago"},
                             {3 * 3600, "FR-1042 · 3h ago"},
                             {2 * 86400, "FR-1042 · 2d ago"},
                             {-30, "FR-1042 · 0s ago"}}) {
        s.createdAt = kListNow.addSecs(-ago);
        EXPECT_EQ(reportRowMeta(s, kListNow), QString::fromUtf8(text));
    }
    // Without a reference the separator goes too, and 120 seconds reads as 2m.
    s.humanId.reset();
    s.createdAt = kListNow.addSecs(-120);
    EXPECT_EQ(reportRowMeta(s, kListNow), QStringLiteral("2m ago"));
}

struct ListRig {
    ReportUi ui;
    OutboxRig outbox;
    // Members are destroyed from the bottom up, so the window and its content go before the
    // container they read from, and the container before the outbox whose client and clock it
    // uses.
    std::unique_ptr<reactive::Container> container;
    QWidget window;
    // Owned by the window, its parent, and null until open() has run.
    MyReportsContent *content = nullptr;

    void open(const char *email)
    {
        // Signing in comes first, so that the content's first read is made for this account.
        outbox.signIn(email);
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            orbendReportClientProvider.overrideWithValue(outbox.client),
            freshnessClockProvider.overrideWithValue(FreshnessClock([this] { return outbox.clock.now(); })),
        });
        window.resize(560, 640);
        content = new MyReportsContent(*container, &window);
        content->setGeometry(window.rect());
        window.show();
    }
    bool settled()
    {
        // False means the body was still loading when the wait gave up.
        const bool done = processUntil([&] { return content->body() != MyReportsBody::loading; });
        drainEvents(); // what was shown while loading goes
        return done;
    }
    QStringList notices()
    {
        QStringList out;
        for (QWidget *w : findAllByKey(&window, QStringLiteral("my-reports-notice")))
            out << qobject_cast<QLabel *>(w)->text();
        return out;
    }
};

TEST(MyReports, ListsTheUsersReportsWithTheirStatus)
{
    ListRig rig;
    rig.open("operator@demo.vorantis.test");
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(rig.content->body(), MyReportsBody::rows);
    const QList<QWidget *> rows = findAllByKey(&rig.window, QStringLiteral("my-report-row"));
    EXPECT_EQ(rows.size(), 5);
    // The seeded report without a tracker status has no pill.
    EXPECT_EQ(findAllByKey(&rig.window, QStringLiteral("my-report-status")).size(), 4);
    // One without words shows its title and meta line only.
    EXPECT_EQ(findAllByKey(&rig.window, QStringLiteral("my-report-message")).size(), 4);
    // The search starts at the first row, so this is that row's own meta line.
    auto *meta = qobject_cast<QLabel *>(findByKey(rows.first(), QStringLiteral("my-report-meta")));
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->text().endsWith(QStringLiteral("40m ago"))) << meta->text().toStdString();
    snapshot(&rig.window, QStringLiteral("field-report-your-reports"));
}

TEST(MyReports, SaysSoWhenThereAreNone)
{
    ListRig rig;
    rig.open("admin@demo.vorantis.test");
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(rig.content->body(), MyReportsBody::empty);
    // Comparing the whole list also fails if a second notice is shown.
    EXPECT_EQ(rig.notices(), QStringList{QStringLiteral("You have not filed any reports yet.")});
}

// The connection is named only when no answer came: a refusal is the server's.
TEST(MyReports, SaysSoWhenTheyCannotBeRead)
{
    const std::pair<const char *, QString> cases[] = {
        {"GET /me/reports status=503",
         QStringLiteral("Couldn’t load your reports. The server had a problem. Try again in a moment.")},
        {"GET /me/reports drop",
         QStringLiteral("Couldn’t load your reports. Check your connection and try again.")},
    };
    for (const auto &[rule, told] : cases) {
        SCOPED_TRACE(rule);
        // A new rig for each case keeps one fault from reaching the next.
        ListRig rig;
        rig.outbox.fault(rule);
        rig.open("operator@demo.vorantis.test");
        ASSERT_TRUE(rig.settled());
        EXPECT_EQ(rig.content->body(), MyReportsBody::error);
        EXPECT_EQ(rig.notices(), QStringList{told});
    }
}

} // namespace
} // namespace vo::test
