// The composer as a user meets it: it gathers, then offers the form with the
// suggested category; it sends the chosen category and the trimmed words with
// the picture as marked; it says what became of the report, delivered,
// kept on the device, a duplicate or refused for good; and a send refused
// while viewing as someone read-only says why beside a Send that waits.

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/field_report/field_report_composer.h"
#include "app/features/field_report/report_evidence.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/snapshot.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

const char *const kComposerUser = "operator@demo.vorantis.test";

// The client of the stand-in, keeping what it was asked to file.
class KeepingClient final : public OrbendReportClient {
public:
    using OrbendReportClient::OrbendReportClient;
    std::vector<FieldReport> submitted;
    QCoro::Task<ReportReceipt> submit(FieldReport report, std::optional<QString> actingAs,
                                      QString composerSub) override
    {
        submitted.push_back(report);
        ReportReceipt receipt = co_await OrbendReportClient::submit(std::move(report), std::move(actingAs),
                                                                    std::move(composerSub));
        co_return receipt;
    }
};

struct ComposerRig {
    ReportUi ui;
    OutboxRig outbox;
    std::shared_ptr<KeepingClient> keeping;
    std::unique_ptr<reactive::Container> container;
    async::Completer<FieldReport> capture;
    QWidget window;
    QPointer<FieldReportComposer> composer;

    ComposerRig()
    {
        outbox.signIn(kComposerUser);
        keeping = std::make_shared<KeepingClient>(signedInHttp());
        outbox.client = keeping;
        container = std::make_unique<reactive::Container>(
            std::vector<reactive::Override>{reportOutboxDrainerProvider.overrideWithValue(outbox.drainer)});
        window.resize(640, 900);
        composer = new FieldReportComposer(
            *container, async::SharedTask<FieldReport>(captureTask()), [] { return fallbackReport(); },
            &window);
        composer->setGeometry(0, 0, 640, 900);
        window.show();
        drainEvents();
    }
    ~ComposerRig()
    {
        delete composer.data();
        drainEvents();
    }

    std::shared_ptr<http::Client> signedInHttp();
    static FieldReport fallbackReport()
    {
        FieldReport r;
        r.reportId = newReportId();
        r.capturedAt = QDateTime::currentDateTimeUtc();
        r.app.platform = QStringLiteral("linux");
        return r;
    }
    QCoro::Task<FieldReport> captureTask()
    {
        auto waiting = capture.task();
        co_return co_await waiting;
    }
    void arrive(FieldReport report)
    {
        capture.complete(std::move(report));
        drainEvents();
    }
    QWidget *part(const QString &key) { return findByKey(&window, key); }
    QString text(const QString &key)
    {
        auto *label = qobject_cast<QLabel *>(part(key));
        return label ? label->text() : QString();
    }
    SolvaneButton *footer() { return findByKey<SolvaneButton>(&window, QStringLiteral("field-report-send")); }
    void tap(const QString &key)
    {
        QWidget *w = part(key);
        ASSERT_TRUE(w) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        drainEvents();
    }
    void type(const QString &words)
    {
        auto *edit = findByKey<QPlainTextEdit>(&window, QStringLiteral("field-report-message-edit"));
        ASSERT_TRUE(edit);
        edit->setFocus();
        QTest::keyClicks(edit, words);
    }
    bool sent()
    {
        return processUntil([&] { return composer && composer->stage() == ComposerStage::sent; });
    }
};

std::shared_ptr<http::Client> ComposerRig::signedInHttp()
{
    return signedInClient(outbox.sim.server().baseUrl(), outbox.idToken);
}

TEST(ReportComposer, GathersThenOffersTheFormWithTheSuggestedCategory)
{
    ComposerRig rig;
    EXPECT_EQ(rig.composer->stage(), ComposerStage::gathering);
    EXPECT_EQ(rig.text(QStringLiteral("field-report-title")), QStringLiteral("Field report"));
    EXPECT_EQ(rig.text(QStringLiteral("field-report-reading")), QStringLiteral("Reading this screen…"));
    EXPECT_EQ(rig.footer()->label(), QStringLiteral("Send report"));
    EXPECT_FALSE(rig.footer()->isEnabledButton());
    // No categories to choose before the capture arrives.
    EXPECT_EQ(rig.part(QStringLiteral("field-report-category-wrong_reading")), nullptr);
    snapshot(&rig.window, QStringLiteral("field-report-gathering"));

    const FieldReport report = sampleReport(); // one of its panels failed
    rig.arrive(report);
    EXPECT_EQ(rig.composer->stage(), ComposerStage::ready);
    EXPECT_EQ(rig.composer->category(), ReportCategory::wontLoad);
    EXPECT_TRUE(rig.footer()->isEnabledButton());
    ASSERT_TRUE(rig.part(QStringLiteral("field-report-thumbnail")));
    EXPECT_EQ(rig.text(QStringLiteral("field-report-thumbnail-summary")),
              QStringLiteral("Circle what is wrong, or hide anything that must not leave the plant."));
    EXPECT_EQ(rig.text(QStringLiteral("field-report-attached-summary")), evidenceSummary(report));
    EXPECT_EQ(rig.text(QStringLiteral("field-report-always-included")), alwaysIncludedLine(report));
    snapshot(&rig.window, QStringLiteral("field-report-ready"));

    FieldReport calm = sampleReport();
    calm.page.panels.resize(1);
    EXPECT_EQ(suggestedCategory(calm), ReportCategory::other);
}

TEST(ReportComposer, TheMessageFieldStaysInViewWhileItGrowsWithTheWords)
{
    // A composer shorter than its form, as in a window 800 px high: the body
    // scrolls, and the field the user types in must stay whole in its view as
    // it grows from two lines to four.
    ComposerRig rig;
    rig.composer->setGeometry(0, 0, 640, 560);
    rig.arrive(sampleReport());
    auto *scroll = findByKey<QScrollArea>(&rig.window, QStringLiteral("field-report-scroll"));
    QWidget *field = rig.part(QStringLiteral("field-report-message"));
    ASSERT_TRUE(scroll && field);
    const auto inView = [&] {
        drainEvents();
        const QRect box(field->mapTo(scroll->viewport(), QPoint()), field->size());
        return scroll->viewport()->rect().contains(box);
    };
    rig.type(QStringLiteral("The boiler gauge reads 0"));
    EXPECT_TRUE(inView()) << "the first line";
    for (const char *line :
         {"but the panel says 118", "since the restart", "at 9:40", "and again at 10:05"}) {
        QTest::keyClick(findByKey<QPlainTextEdit>(&rig.window, QStringLiteral("field-report-message-edit")),
                        Qt::Key_Return);
        QTest::keyClicks(findByKey<QPlainTextEdit>(&rig.window, QStringLiteral("field-report-message-edit")),
                         QString::fromLatin1(line));
        EXPECT_TRUE(inView()) << line;
    }
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the body scrolled to keep the field in view";
    snapshot(&rig.window, QStringLiteral("field-report-long-message"));
}

TEST(ReportComposer, SendsTheChosenCategoryAndTheTrimmedWords)
{
    ComposerRig rig;
    rig.arrive(sampleReport());
    rig.tap(QStringLiteral("field-report-category-wrong_reading"));
    EXPECT_EQ(rig.composer->category(), ReportCategory::wrongReading);
    rig.type(QStringLiteral("  the boiler gauge reads 0  "));
    rig.tap(QStringLiteral("field-report-send"));
    ASSERT_TRUE(rig.sent());
    ASSERT_EQ(rig.keeping->submitted.size(), 1u);
    EXPECT_EQ(rig.keeping->submitted[0].category, ReportCategory::wrongReading);
    EXPECT_EQ(rig.keeping->submitted[0].message, QStringLiteral("the boiler gauge reads 0"));
    // An empty markup sends the captured picture byte for byte.
    EXPECT_EQ(rig.keeping->submitted[0].screenshot, sampleReport().screenshot);
    const auto stored = rig.outbox.stored(kComposerUser);
    EXPECT_EQ(stored.first().category, QStringLiteral("wrong_reading"));
    EXPECT_EQ(rig.text(QStringLiteral("field-report-title")), QStringLiteral("Report filed"));
    EXPECT_EQ(rig.text(QStringLiteral("field-report-subtitle")),
              QStringLiteral("Thank you — we have everything we need."));
    EXPECT_EQ(rig.text(QStringLiteral("field-report-receipt-heading")), stored.first().humanId);
    EXPECT_EQ(
        rig.text(QStringLiteral("field-report-receipt-body")),
        QStringLiteral("Filed with the Vorantis software team and posted to #solvane. Everything about that "
                       "screen went with it."));
    EXPECT_EQ(rig.part(QStringLiteral("field-report-receipt-duplicate")), nullptr);
    EXPECT_EQ(rig.footer()->label(), QStringLiteral("Done"));
    snapshot(&rig.window, QStringLiteral("field-report-sent"));
}

// The kinds of problem are one group of choices: the arrow keys move through
// them, Home and End to the ends, and Space picks the one that has focus.
TEST(ReportComposer, TheArrowKeysMoveThroughTheKindsOfProblem)
{
    ComposerRig rig;
    rig.arrive(sampleReport());
    QApplication::setActiveWindow(&rig.window);
    QWidget *wrong = rig.part(QStringLiteral("field-report-category-wrong_reading"));
    QWidget *wontLoad = rig.part(QStringLiteral("field-report-category-wont_load"));
    QWidget *other = rig.part(QStringLiteral("field-report-category-other"));
    ASSERT_TRUE(wrong && wontLoad && other);
    UiContext::current().setKeyboardFocusMode(true);
    wrong->setFocus(Qt::TabFocusReason);
    // Each card shows its focus ring whole, not cut at the edges of the
    // scrolled form (the picture's card stands at its top).
    QWidget *thumbnail = rig.part(QStringLiteral("field-report-thumbnail"));
    ASSERT_TRUE(thumbnail);
    for (QWidget *kind : {thumbnail, wrong, wontLoad, other}) {
        kind->setFocus(Qt::TabFocusReason);
        auto *control = qobject_cast<SolvaneControl *>(kind);
        ASSERT_TRUE(control && control->focusRingShown()) << kind->objectName().toStdString();
        const QWidget *host = control->focusRing()->parentWidget();
        const QRect ring = QRect(kind->mapTo(host, QPoint()), kind->size()).adjusted(-2, -2, 2, 2);
        EXPECT_TRUE(host->rect().contains(ring)) << kind->objectName().toStdString() << " has its ring cut";
    }
    UiContext::current().setKeyboardFocusMode(false);
    wrong->setFocus(Qt::TabFocusReason);
    // The kinds are a radio group: the arrow keys choose as they move.
    const struct {
        Qt::Key key;
        QWidget *to;
        ReportCategory chosen;
    } steps[] = {{Qt::Key_Down, wontLoad, ReportCategory::wontLoad}, {Qt::Key_Down, other, ReportCategory::other},
                 {Qt::Key_Down, other, ReportCategory::other},       {Qt::Key_Up, wontLoad, ReportCategory::wontLoad},
                 {Qt::Key_Home, wrong, ReportCategory::wrongReading}, {Qt::Key_End, other, ReportCategory::other},
                 {Qt::Key_Left, wontLoad, ReportCategory::wontLoad}, {Qt::Key_Right, other, ReportCategory::other}};
    for (const auto &step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        drainEvents();
        EXPECT_EQ(QApplication::focusWidget(), step.to) << QTest::toString(step.key);
        EXPECT_EQ(rig.composer->category(), step.chosen) << QTest::toString(step.key);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    drainEvents();
    EXPECT_EQ(rig.composer->category(), ReportCategory::other);
    // Tab stops once among them, on the chosen one.
    const QList<QWidget *> chain = tabOrder(rig.part(QStringLiteral("field-report-kinds"))->parentWidget(), other);
    EXPECT_TRUE(chain.contains(other));
    EXPECT_FALSE(chain.contains(wrong));
    EXPECT_FALSE(chain.contains(wontLoad));
    // The group holds only the kinds: the message field is not one of them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rig.part(QStringLiteral("field-report-category-other")));
}

TEST(ReportComposer, SendsOnceHoweverOftenSendIsPressed)
{
    ComposerRig rig;
    rig.arrive(sampleReport());
    rig.outbox.fault("POST /me/reports delay_ms=2000 count=1");
    rig.composer->send();
    EXPECT_EQ(rig.composer->stage(), ComposerStage::sending);
    EXPECT_EQ(rig.footer()->label(), QStringLiteral("Sending…"));
    EXPECT_FALSE(rig.footer()->isEnabledButton());
    rig.composer->send();
    rig.tap(QStringLiteral("field-report-send"));
    ASSERT_TRUE(processUntil([&] { return rig.outbox.stored(kComposerUser).size() == 6; }));
    rig.outbox.clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(rig.sent());
    EXPECT_EQ(rig.keeping->submitted.size(), 1u);
}

TEST(ReportComposer, SaysWhatBecameOfTheReport)
{
    struct Case {
        const char *name;
        const char *rule; // none: delivered
        bool fileFirst;   // the backend already has this report
        QString heading;
        QString body;
        bool duplicate;
        QString title;
    };
    const QString filed =
        QStringLiteral("Filed with the Vorantis software team and posted to #solvane. Everything "
                       "about that screen went with it.");
    for (const Case &c : std::vector<Case>{
             {"no answer", "POST /me/reports drop count=1", false, QStringLiteral("Saved on this device"),
              QStringLiteral(
                  "There is no connection right now, so it is queued. It sends itself as soon as you are "
                  "back online — you can close the app."),
              false, QStringLiteral("Report saved")},
             // The backend answered: the connection is there, and nothing is filed yet.
             {"the service failing", "POST /me/reports status=503 count=1", false,
              QStringLiteral("Saved on this device"),
              QStringLiteral("The Vorantis software team’s service could not take it just now, so it is "
                             "queued. It is sent again by itself later — you can close the app."),
              false, QStringLiteral("Report saved")},
             {"already filed", nullptr, true, QString(), filed, true, QStringLiteral("Report filed")},
             {"refused for good", "POST /me/reports status=403 count=1", false,
              QStringLiteral("Not accepted"),
              QStringLiteral(
                  "The Vorantis software team’s service refused this report for good, so it was not kept "
                  "on this device. If the problem goes on, use Contact support in Help & feedback."),
              false, QStringLiteral("Report not filed")},
         }) {
        SCOPED_TRACE(c.name);
        ComposerRig rig;
        const FieldReport report = sampleReport();
        if (c.fileFirst)
            runTask(rig.outbox.client->submit(report, std::nullopt, QString()));
        if (c.rule)
            rig.outbox.fault(c.rule);
        rig.arrive(report);
        rig.composer->send();
        ASSERT_TRUE(rig.sent());
        const QString heading =
            c.heading.isEmpty() ? rig.outbox.stored(kComposerUser).first().humanId : c.heading;
        EXPECT_EQ(rig.text(QStringLiteral("field-report-receipt-heading")), heading);
        EXPECT_EQ(rig.text(QStringLiteral("field-report-receipt-body")), c.body);
        EXPECT_EQ(rig.part(QStringLiteral("field-report-receipt-duplicate")) != nullptr, c.duplicate);
        EXPECT_EQ(rig.text(QStringLiteral("field-report-title")), c.title);
    }
}

TEST(ReportComposer, ReceiptWordingFollowsTheAnswer)
{
    ReportReceipt quiet{QStringLiteral("r"), std::nullopt, std::nullopt, false, false};
    const ComposerReceipt r = composerReceiptFor({ReportFiling::Kind::delivered, quiet});
    EXPECT_EQ(r.heading, QStringLiteral("Saved on this device")); // delivered, but no reference came back
    EXPECT_EQ(
        r.body,
        QStringLiteral("Filed with the Vorantis software team. Everything about that screen went with it."));
    quiet.duplicate = true;
    EXPECT_EQ(composerReceiptFor({ReportFiling::Kind::delivered, quiet}).duplicateLine,
              QStringLiteral("This one had already reached us — no second copy was made."));
}

TEST(ReportComposer, SaysWhyAHandOverFailed)
{
    EXPECT_EQ(
        composerSendErrorText(std::make_exception_ptr(ActingReadOnlyException(QStringLiteral("Read only.")))),
        QStringLiteral("Read only."));
    EXPECT_EQ(composerSendErrorText(std::make_exception_ptr(
                  AuthException(QStringLiteral("Viewing only"), AuthFailureReason::actingReadOnly))),
              QStringLiteral("Viewing only"));
    for (const std::exception_ptr &e :
         {std::make_exception_ptr(AuthException(QStringLiteral("Unauthorized"), AuthFailureReason::expired)),
          std::make_exception_ptr(ReportNotQueued()), std::make_exception_ptr(std::runtime_error("disk"))})
        EXPECT_EQ(composerSendErrorText(e),
                  QStringLiteral("Couldn’t save that report on this device. Try again."));
}

TEST(ReportComposer, ShowsTheErrorUnderTheFieldAndLetsTheUserTryAgain)
{
    ComposerRig rig;
    rig.arrive(sampleReport());
    // Nothing can be kept, and nothing delivered.
    QDir().mkpath(rig.outbox.store->path());
    rig.outbox.fault("POST /me/reports drop count=1");
    rig.composer->send();
    ASSERT_TRUE(processUntil([&] { return rig.composer->errorText().has_value(); }));
    EXPECT_EQ(rig.composer->stage(), ComposerStage::ready);
    EXPECT_EQ(rig.text(QStringLiteral("field-report-error")),
              QStringLiteral("Couldn’t save that report on this device. Try again."));
    EXPECT_TRUE(rig.footer()->isEnabledButton());
    rig.composer->send();
    ASSERT_TRUE(rig.sent());
}

TEST(ReportComposer, WhileViewingReadOnlySendIsOffFromTheStartWithTheReasonBesideIt)
{
    ComposerRig rig;
    // Shorter than the form, so the form scrolls.
    rig.composer->setGeometry(0, 0, 640, 420);
    ActingAs dana;
    dana.username = QStringLiteral("dana");
    dana.email = QStringLiteral("dana@north.example");
    dana.name = QStringLiteral("Dana");
    rig.container->notifier(actingAsProvider).adopt(dana);
    drainEvents();
    rig.arrive(sampleReport());

    // Before anything is pressed: the button that cannot work is off, and
    // says why, in view between the form and the button.
    EXPECT_FALSE(rig.footer()->isEnabledButton());
    EXPECT_EQ(rig.footer()->accessibleDescription(), actingReadOnlyMessage(QStringLiteral("Dana")));
    auto *error = qobject_cast<QLabel *>(rig.part(QStringLiteral("field-report-error")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), actingReadOnlyMessage(QStringLiteral("Dana")));
    EXPECT_TRUE(error->isVisibleTo(rig.composer));
    const QRect shown(error->mapTo(rig.composer.data(), QPoint(0, 0)), error->size());
    EXPECT_TRUE(rig.composer->rect().contains(shown)) << "inside the composer, not scrolled away";
    auto *scroll = findByKey<QScrollArea>(&rig.window, QStringLiteral("field-report-scroll"));
    ASSERT_TRUE(scroll);
    EXPECT_GE(shown.top(), scroll->mapTo(rig.composer.data(), QPoint(0, scroll->height())).y());
    EXPECT_LE(shown.bottom(), rig.footer()->mapTo(rig.composer.data(), QPoint(0, 0)).y());
    rig.tap(QStringLiteral("field-report-send"));
    drainEvents();
    EXPECT_EQ(rig.composer->stage(), ComposerStage::ready);
    EXPECT_TRUE(rig.keeping->submitted.empty()) << "nothing is sent";
    snapshot(rig.composer, QStringLiteral("field_report_composer_read_only"));

    // Actions turned on: the reason goes, and sending works.
    dana.allowActions = true;
    rig.container->notifier(actingAsProvider).adopt(dana);
    drainEvents();
    EXPECT_FALSE(error->isVisibleTo(rig.composer));
    EXPECT_TRUE(rig.footer()->isEnabledButton());
    rig.tap(QStringLiteral("field-report-send"));
    ASSERT_TRUE(rig.sent());
    EXPECT_EQ(rig.keeping->submitted.size(), 1u);
    rig.container->notifier(actingAsProvider).end();
}

TEST(ReportComposer, OffersTheFormWhenTheCaptureFailsAsAWhole)
{
    ComposerRig rig;
    rig.capture.fail(std::make_exception_ptr(std::runtime_error("lost")));
    drainEvents();
    EXPECT_EQ(rig.composer->stage(), ComposerStage::captureFailed);
    EXPECT_EQ(
        rig.text(QStringLiteral("field-report-capture-failed")),
        QStringLiteral("The app could not read this screen’s state. You can still describe the problem below "
                       "and send it."));
    ASSERT_TRUE(rig.part(QStringLiteral("field-report-category-other")));
    EXPECT_TRUE(rig.footer()->isEnabledButton());
    rig.type(QStringLiteral("the page froze"));
    rig.tap(QStringLiteral("field-report-send"));
    ASSERT_TRUE(rig.sent());
    ASSERT_EQ(rig.keeping->submitted.size(), 1u);
    EXPECT_EQ(rig.keeping->submitted[0].message, QStringLiteral("the page froze"));
    EXPECT_EQ(rig.keeping->submitted[0].app.platform, QStringLiteral("linux"));
}

TEST(ReportComposer, SendsTheMarkedPictureAndNeverTheUnmarkedOne)
{
    ComposerRig rig;
    rig.arrive(sampleReport());
    ReportMarkup markup;
    markup.marks = {RedactionMark{QRectF(0, 0, 80, 60)}};
    rig.composer->setMarkup(markup);
    EXPECT_EQ(rig.text(QStringLiteral("field-report-thumbnail-summary")), QStringLiteral("1 hidden"));
    rig.composer->send();
    ASSERT_TRUE(rig.sent());
    const FieldReport &sent = rig.keeping->submitted.at(0);
    ASSERT_TRUE(sent.screenshot);
    EXPECT_NE(*sent.screenshot, *sampleReport().screenshot);
    QImage image;
    ASSERT_TRUE(image.loadFromData(*sent.screenshot, "PNG"));
    EXPECT_EQ(image.size(), QSize(320, 200));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::black));
}

TEST(ReportComposer, ClosingWhileSendingStillFilesTheReport)
{
    ComposerRig rig;
    const FieldReport report = sampleReport();
    rig.arrive(report);
    rig.outbox.fault("POST /me/reports delay_ms=1000 count=1");
    rig.composer->send();
    delete rig.composer.data();
    ASSERT_TRUE(processUntil([&] {
        return !rig.outbox.stored(kComposerUser).isEmpty() &&
               rig.outbox.stored(kComposerUser).first().reportId == report.reportId;
    }));
    rig.outbox.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(processUntil([&] { return rig.outbox.store->pending().empty(); }));
}

} // namespace
} // namespace vo::test
