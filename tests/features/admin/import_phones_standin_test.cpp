// The on-call phone import against the stand-in, as the super admin runs it:
// the import is sent once; when its answer is lost, a dry run is read and the
// sheet tells what the import came to, and an import refused with a status is
// told as refused, without a read.

#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/admin/import_phones_section.h"
#include "app/features/admin/orbend_admin_client.h"
#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/site_fixture.h"
#include "tests/support/snapshot.h"

#include <QHttpServerRequest>
#include <QLabel>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace import_phones_standin_test {

using namespace vo;
using vo::test::findByKey;
using vo::test::processUntil;

// One sheet over a fresh stand-in, signed in as its super admin.
struct ImportAtTheStandIn {
    vo::test::SimHarness sim;
    // Requests that a fault drops or refuses are listed too, so a dropped import still leaves its
    // false here.
    QList<bool> sent; // the dry_run flag of every import request the stand-in took
    std::unique_ptr<reactive::Container> container;
    QWidget window;
    ImportPhonesSheet *sheet = nullptr;

    ImportAtTheStandIn()
    {
        // Registered before the sheet exists, because the sheet asks for its preview unprompted
        // and that first dry run must be in the list.
        sim.server().onRequest([this](const QHttpServerRequest &r) {
            // Anything but the exact text true, a missing dry_run included, is noted as false,
            // which stands for a real import.
            if (r.url().path() == QLatin1String("/admin/security/import-phones"))
                sent << (QUrlQuery(r.url()).queryItemValue(QStringLiteral("dry_run")) == QLatin1String("true"));
        });
        const sim::User *super = sim.backend().accounts().findByEmail(QStringLiteral("super@vorantis.test"));
        const QByteArray token = sim.backend().accounts().issueTokens(*super).idToken;
        auto client = std::make_shared<OrbendAdminClient>(vo::test::signedInClient(sim.server().baseUrl(), token));
        // The slugs here are what siteLine() looks rows up by, so a renamed slug has to change in
        // the expectations as well.
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            orbendAdminClientProvider.overrideWithValue(client),
            clientsProvider.overrideWithValue(SiteList{Site{QStringLiteral("North Works"), QStringLiteral("north-works")},
                                                       Site{QStringLiteral("River Plant"), QStringLiteral("river-plant")}}),
        });
        window.resize(700, 760);
        // The window is the parent and deletes the sheet, which is why a plain pointer is kept.
        sheet = new ImportPhonesSheet(*container, &window);
        sheet->resize(640, 720);
        window.show();
    }
    SolvaneButton *button(const char *key) { return findByKey<SolvaneButton>(&window, QString::fromLatin1(key)); }
    // A missing label and an empty one both give an empty string, so a case that expects no error
    // passes whether the label is absent or blank.
    QString text(const char *key)
    {
        auto *label = findByKey<QLabel>(&window, QString::fromLatin1(key));
        return label ? label->text() : QString();
    }
    // A row's subtitle can hold several lines parted by Unicode line separators. Only the first,
    // the counts, is returned; a missing row gives an empty string, which matches none of the
    // expected counts.
    QString siteLine(const char *slug)
    {
        auto *row = findByKey<SolvaneSettingRow>(&window, ImportPhonesSheet::siteKey(QString::fromLatin1(slug)));
        return row ? row->subtitle().split(QChar(QChar::LineSeparator)).first() : QString();
    }
    // Waits until the sheet is idle and shows the button named by key. After a failed import that
    // is the same import button as before it, so there the busy flag is what tells the two moments
    // apart.
    bool settled(const char *key)
    {
        return processUntil([&] {
            vo::test::drainEvents(); // the sheet's earlier bodies go
            return !sheet->isBusy() && button(key) != nullptr;
        });
    }
    // ASSERT_TRUE leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop the test when a rule does not parse.
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        sim.server().faults().add(std::move(*parsed.rule));
    }
};

// Harbour Depot's on-call service does not answer the stand-in's import.
const QString kPreview = QStringLiteral("Nothing has been written yet. 3 numbers would be imported. Existing "
                                        "numbers are left as they are. 1 site could not be checked.");

TEST(ImportPhonesAtTheStandIn, AnImportWhoseAnswerIsLostIsToldAsTheDryRunReadAgainShowsIt)
{
    struct Case {
        const char *name;
        std::vector<const char *> faults; // in force once the preview shows
        QString lead;
        QString error;                   // empty: none
        QList<bool> sent;                // the preview, the import, the dry run read back
        const char *action;              // the sheet's main action afterwards
        QString northWorks;              // North Works' counts afterwards
    };
    // Each rule has count=1 and is used up by one request. With a single rule the import meets it
    // and the dry run after it gets through; in the third case the import uses up the first rule
    // and the read back meets the 500. The finished sheet keeps the preview's figures, 3 in all
    // and 2 at North Works, and words them as imported.
    const std::vector<Case> cases{
        {"made, then the connection dropped",
         {"POST /admin/security/import-phones commit_then_drop count=1"},
         QStringLiteral(
             "Done. 3 numbers imported. Existing numbers were left as they were. 1 site could not be "
             "checked."),
         {},
         {true, false, true},
         "import-phones-done",
         QString::fromUtf8("2 imported \u00b7 2 already set \u00b7 1 not matched")},
        {"dropped before it was made",
         {"POST /admin/security/import-phones drop count=1"},
         kPreview,
         QStringLiteral("Check your connection and try again."),
         {true, false, true},
         "import-phones-import",
         QString::fromUtf8("2 to import \u00b7 2 already set \u00b7 1 not matched")},
        {"made, and the numbers could not be read again",
         {"POST /admin/security/import-phones commit_then_drop count=1",
          "POST /admin/security/import-phones status=500 count=1"},
         kPreview,
         QStringLiteral("The import's answer was lost and the numbers could not be read again, so some may "
                        "have been imported. Importing again never replaces a number."),
         {true, false, true},
         "import-phones-import",
         QString::fromUtf8("2 to import \u00b7 2 already set \u00b7 1 not matched")},
        {"refused with 503: nothing to read back",
         {"POST /admin/security/import-phones status=503 count=1"},
         kPreview,
         QStringLiteral("Something went wrong. Please try again."),
         {true, false},
         "import-phones-import",
         QString::fromUtf8("2 to import \u00b7 2 already set \u00b7 1 not matched")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the fixture, so the theme is in force while the window is built and
        // until it is gone.
        vo::test::ThemeScope theme{AppearanceMode::dark};
        ImportAtTheStandIn at;
        ASSERT_TRUE(at.settled("import-phones-import"));
        ASSERT_EQ(at.text("import-phones-lead"), kPreview);
        // Added only once the preview has settled, otherwise the preview's own request would use
        // up a rule meant for the import.
        for (const char *rule : c.faults)
            ASSERT_NO_FATAL_FAILURE(at.fault(rule));

        at.button("import-phones-import")->activate();
        // The button awaited is part of the expectation: the done button appears only if the sheet
        // concluded that the import was made.
        ASSERT_TRUE(at.settled(c.action)) << at.text("import-phones-error").toStdString();
        EXPECT_EQ(at.text("import-phones-lead"), c.lead);
        EXPECT_EQ(at.text("import-phones-error"), c.error);
        // One false in the list means one real import. A retry would add a second false, and a
        // read after the 503 a further true.
        EXPECT_EQ(at.sent, c.sent) << "the import is sent once";
        EXPECT_EQ(at.siteLine("north-works"), c.northWorks);
        if (c.error.isEmpty())
            vo::test::snapshot(&at.window, QStringLiteral("import_phones_done_after_lost_answer"));
    }
}

} // namespace import_phones_standin_test
