// Filing the composed report without the composer, against the stand-in:
// one filing however often it is asked for, and a read-only refusal that
// holds until the view-as session changes.

#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/field_report/report_sending.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Members are destroyed in reverse order: the sender goes before the container it was built on,
// and both go before the rig.
struct Sending {
    OutboxRig outbox;
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<ReportSending> sending;
    int changes = 0;

    Sending()
    {
        // Must come first, because signIn() creates the drainer that the override below hands
        // over; until then the pointer is null.
        outbox.signIn("operator@demo.vorantis.test");
        container = std::make_unique<reactive::Container>(
            std::vector<reactive::Override>{reportOutboxDrainerProvider.overrideWithValue(outbox.drainer)});
        sending = std::make_unique<ReportSending>(*container);
        sending->onChanged = [this] { ++changes; };
    }
    void send(const QString &words)
    {
        // sampleReport() asks for a new report id on each call, so the single filing expected
        // below does not come from the test repeating one id.
        sending->send(sampleReport(), ReportCategory::wrongReading, words, ReportMarkup{}, QColor(Qt::red));
    }
};

TEST(ReportSending, ARequestedReportIsFiledOnceWithItsReceipt)
{
    Sending s;
    s.send(QStringLiteral("Tank 2 reads 0"));
    // Checked before any event is processed: the state has to change within send() itself, which
    // is what holds back a second click.
    EXPECT_TRUE(s.sending->state().sending);
    s.send(QStringLiteral("Tank 2 reads 0"));
    ASSERT_TRUE(processUntil([&] { return !s.sending->state().sending; }));
    ASSERT_TRUE(s.sending->state().filing);
    EXPECT_EQ(s.sending->state().errorText, std::nullopt);
    s.send(QStringLiteral("again"));
    drainEvents();
    EXPECT_EQ(s.changes, 2); // on its way, then filed: the later asks changed nothing
    EXPECT_EQ(s.outbox.sent(QStringLiteral("POST /me/reports")), 1);
}

TEST(ReportSending, AReadOnlyRefusalHoldsUntilTheSessionChanges)
{
    Sending s;
    ActingAs dana;
    dana.username = QStringLiteral("dana");
    dana.email = QStringLiteral("dana@north.example");
    dana.name = QStringLiteral("Dana");
    // The view-as session is adopted in the container only; the rig's own acting stays empty. The
    // refusal therefore comes from the sending side, before the client is involved.
    s.container->notifier(actingAsProvider).adopt(dana);
    drainEvents();
    s.send(QStringLiteral("Tank 2 reads 0"));
    drainEvents();
    EXPECT_FALSE(s.sending->state().sending);
    EXPECT_FALSE(s.sending->state().filing);
    EXPECT_TRUE(s.sending->state().readOnlyRefused);
    EXPECT_EQ(s.sending->state().errorText, actingReadOnlyMessage(QStringLiteral("Dana")));
    EXPECT_EQ(s.outbox.sent(QStringLiteral("POST /me/reports")), 0) << "nothing is sent";

    // Dana is still adopted here. The call clears the old refusal and returns true because there
    // was one to clear.
    EXPECT_TRUE(s.sending->sessionChanged());
    EXPECT_FALSE(s.sending->state().readOnlyRefused);
    EXPECT_EQ(s.sending->state().errorText, std::nullopt);
    EXPECT_FALSE(s.sending->sessionChanged()) << "nothing left to clear";
}

} // namespace
} // namespace vo::test
