#pragma once

// What the field-report tests share: the stand-in on a fake clock with its
// report book, a client signed in as one demo user, an outbox file in a
// temporary folder with a drainer over it, and the theme for widget tests.

#include "app/core/session/acting_as.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/field_report/field_report.h"
#include "app/features/field_report/orbend_report_client.h"
#include "app/features/field_report/report_outbox.h"
#include "lib/reactive/reactive.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace http {
class Client;
}

namespace vo::test {

struct ReportUi {
    ScopedUiContext ui;
    ReportUi();
};

// A report as a capture would make it, with a few panels and a small picture.
FieldReport sampleReport(const QString &id = newReportId());
// A PNG of that size in a few colours (a picture to mark up).
QByteArray samplePng(int width = 320, int height = 200);

// The stand-in, the client (with the view-as header as the backend chain adds
// it) and the drainer, for a user who may view the app as another.
struct OutboxRig {
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC)};
    SimHarness sim{7, &clock};
    QTemporaryDir dir;
    std::shared_ptr<ReportOutboxStore> store;
    std::shared_ptr<http::Client> http; // the signed-in user's chain
    std::shared_ptr<OrbendReportClient> client;
    std::optional<QString> subject; // who the drainer takes as signed in
    std::optional<ActingAs> acting; // the view-as session the client and the drainer see
    // "X-Acting-As" of each report that reached the stand-in, "-" without one.
    QStringList reportsSentAs;
    std::shared_ptr<ReportOutboxDrainer> drainer;
    QStringList requests; // "POST /me/reports 201"
    QByteArray idToken;
    // What a user asked whether the reports filed signed out are theirs
    // answers (none: nobody could be asked), and how often one was asked.
    std::optional<bool> claimAnswer;
    int claimAsked = 0;

    OutboxRig();
    ~OutboxRig();
    // Signs `email` in to the stand-in; the drainer then files as that user.
    void signIn(const char *email);
    // The signed-in super admin views the app as `email`, with actions on.
    void viewAs(const char *email);
    void fault(const char *rule);
    int sent(const QString &prefix) const;
    // The stand-in's reports of that user, newest first.
    QList<sim::FiledReport> stored(const char *email);
};

} // namespace vo::test
