/*
 * Drives the ambient-motion ledger, the nested-surface mark and the reduced-motion switch through
 * their public calls. A ledger hands out handles and settles which two of them may animate; a
 * handle tells its holder through mayAnimate and a change signal. Outside a frame the answer is
 * ready as soon as a call returns, while inside one it waits for a posted event. The scope tests
 * set a value on one widget and look it up from others in and out of its subtree. The scope and
 * duration tests use the shared UiContext and count its signals.
 */
#include "app/design_system/motion/ambient_motion.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/ui_context.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace vo;
using P = AmbientPriority;

TEST(AmbientMotion, TwoLoopsRunAtOnceInOrderOfAsking)
{
    AmbientMotionLedger ledger;
    auto a = ledger.acquire(P::alarmBreath);
    auto b = ledger.acquire(P::alarmBreath);
    auto c = ledger.acquire(P::alarmBreath);
    EXPECT_TRUE(a->mayAnimate());
    EXPECT_TRUE(b->mayAnimate());
    EXPECT_FALSE(c->mayAnimate());

    // The spy is attached after c was refused, so the single signal it sees is the grant passed on
    // by a's release, carrying true.
    QSignalSpy cStarts(c.get(), &AmbientHandle::mayAnimateChanged);
    a->release();
    EXPECT_TRUE(c->mayAnimate());
    ASSERT_EQ(cStarts.count(), 1);
    EXPECT_TRUE(cStarts.at(0).at(0).toBool());
    EXPECT_EQ(ledger.liveCount(), 2);

    // Releasing twice, or destroying a released handle, changes nothing.
    a->release();
    // The handle still exists after release(), so this reset runs its destructor with the grant
    // already given back; a second give-back would upset the live count of 2.
    a.reset();
    EXPECT_EQ(ledger.liveCount(), 2);
    EXPECT_TRUE(b->mayAnimate() && c->mayAnimate());
}

TEST(AmbientMotion, HigherPriorityTakesTheGrantWhateverTheOrder)
{
    AmbientMotionLedger ledger;
    auto kardel = ledger.acquire(P::connectionKardel);
    auto sweep = ledger.acquire(P::heroSweep);
    EXPECT_TRUE(kardel->mayAnimate());
    QSignalSpy kardelSpy(kardel.get(), &AmbientHandle::mayAnimateChanged);
    // Kardel and sweep hold both grants here. The alarm displaces kardel, not sweep, which fixes
    // the ranking as alarm, sweep, kardel although kardel asked first.
    auto alarm1 = ledger.acquire(P::alarmBreath);
    EXPECT_FALSE(kardel->mayAnimate());
    EXPECT_TRUE(sweep->mayAnimate());
    auto alarm2 = ledger.acquire(P::alarmBreath);
    EXPECT_FALSE(sweep->mayAnimate());
    EXPECT_TRUE(alarm1->mayAnimate() && alarm2->mayAnimate());
    // Each value is written only when it changes.
    EXPECT_EQ(kardelSpy.count(), 1);

    // Destroying a handle without release() also frees its grant. Sweep gets it ahead of kardel by
    // rank.
    alarm1.reset();
    EXPECT_TRUE(sweep->mayAnimate());
    EXPECT_FALSE(kardel->mayAnimate());
}

TEST(AmbientMotion, GrantsAskedForDuringAFrameWaitUntilAfterIt)
{
    AmbientMotionLedger ledger;
    QSignalSpy passes(&ledger, &AmbientMotionLedger::changed);
    std::unique_ptr<AmbientHandle> a, b;
    {
        // The inner block ends the frame before the checks that follow, while a and b are declared
        // outside it so that their requests survive.
        FramePhase frame;
        a = ledger.acquire(P::heroSweep);
        b = ledger.acquire(P::alarmBreath);
        EXPECT_TRUE(ledger.regrantPending());
        EXPECT_FALSE(a->mayAnimate());
        EXPECT_FALSE(b->mayAnimate());
    }
    EXPECT_EQ(passes.count(), 0);
    // Leaving the frame runs no pass by itself. This delivers the queued call to the ledger alone,
    // with no need for an event loop.
    QCoreApplication::sendPostedEvents(&ledger, QEvent::MetaCall);
    EXPECT_EQ(passes.count(), 1); // one pass for both requests
    EXPECT_FALSE(ledger.regrantPending());
    EXPECT_TRUE(a->mayAnimate() && b->mayAnimate());
}

TEST(AmbientMotion, HandlesOutliveTheirLedgerSafely)
{
    auto ledger = std::make_unique<AmbientMotionLedger>();
    auto h = ledger->acquire(P::alarmBreath);
    // The ledger goes first on purpose: the later release() has to work on the handle without
    // reaching a ledger that no longer exists.
    ledger.reset();
    h->release();
    EXPECT_TRUE(h->released());
}

TEST(AmbientMotion, ScopeProvidesTheLedgerToASubtree)
{
    QWidget shell;
    auto *page = new QWidget(&shell);
    auto *card = new QWidget(page);
    EXPECT_EQ(AmbientMotionScope::maybeOf(card), nullptr);
    AmbientMotionLedger ledger;
    QSignalSpy changes(&UiContext::current(), &UiContext::ambientLedgerChanged);
    AmbientMotionScope::provide(&shell, &ledger);
    // Providing the same ledger again is not a change, so the signal count stays at one.
    AmbientMotionScope::provide(&shell, &ledger);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(AmbientMotionScope::maybeOf(card), &ledger);
    QWidget elsewhere;
    EXPECT_EQ(AmbientMotionScope::maybeOf(&elsewhere), nullptr);
}

TEST(NestedSurface, MarksEverythingInsideTheScope)
{
    QWidget page;
    auto *group = new QWidget(&page);
    auto *row = new QWidget(group);
    auto *sibling = new QWidget(&page);
    EXPECT_FALSE(NestedSurfaceScope::isNested(row));
    NestedSurfaceScope::mark(group);
    EXPECT_TRUE(NestedSurfaceScope::isNested(row));
    EXPECT_TRUE(NestedSurfaceScope::isNested(group));
    // The mark covers the marked widget and its descendants; it spreads neither up to the parent
    // nor across to siblings.
    EXPECT_FALSE(NestedSurfaceScope::isNested(sibling));
    EXPECT_FALSE(NestedSurfaceScope::isNested(&page));
    NestedSurfaceScope::mark(group, false);
    EXPECT_FALSE(NestedSurfaceScope::isNested(row));
}

TEST(ReducedMotionPolicy, DurationsCollapseWhileAnimationsAreOff)
{
    using namespace std::chrono_literals;
    QSignalSpy spy(&UiContext::current(), &UiContext::animationsDisabledChanged);
    EXPECT_EQ(UiContext::current().effectiveDuration(200ms), 200ms);
    UiContext::current().setAnimationsDisabled(true);
    EXPECT_EQ(UiContext::current().effectiveDuration(200ms), 0ms);
    // Setting the value it already has emits nothing: true, true, false gives two signals. The
    // last call also turns animations back on for later tests in the process.
    UiContext::current().setAnimationsDisabled(true);
    UiContext::current().setAnimationsDisabled(false);
    EXPECT_EQ(spy.count(), 2);
}

} // namespace
