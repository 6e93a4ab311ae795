// The site's switch rows over documents shaped for each case, writing to the
// stand-in: turning texts on routes only the silent numbers, else checks a
// stopped one, else adds one, else says it cannot; the push row's forms where
// push cannot be used or read, and its warning when no device receives push.

#include "app/core/push/push_service.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/devices/devices_providers.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/notify/site_channel_rows.h"
#include "app/features/notify/site_notify_flows.h"
#include "tests/features/notify/notify_rig.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vo::test {
namespace site_channel_rows {

// Rows are given documents that the tests shape by hand, while their writes go to the rig's
// server, so a row can be put in states the server itself is not in.
struct SwitchRows : ::testing::Test {
    NotifyRig rig;
    NotifySelf manager;             // the manager's North Works routing, as the stand-in answers it
    reactive::Subscription routing; // held as a page around the rows holds it

    // Waits for a real routing answer and keeps a copy of it. The tests change further copies, so
    // ids and channels stay those the server knows and writes to them are accepted.
    void SetUp() override
    {
        rig.start(kManager, {kNorthWorks}, kNorthWorks);
        routing = rig.container->listen(selfNotifyProvider(kNorthWorks.slug), [](const auto &) {});
        ASSERT_TRUE(rig.runUntil(
            [&] { return rig.container->read(selfNotifyProvider(kNorthWorks.slug)).hasValue(); }));
        manager = *rig.container->read(selfNotifyProvider(kNorthWorks.slug)).valueOrNull();
    }
    // Returns a reference into the document, good until its method list changes. An unknown label
    // throws with its name, so a change in the server's data fails clearly instead of altering the
    // wrong method.
    NotifyMethod &method(NotifySelf &doc, const char *label)
    {
        for (NotifyMethod &m : doc.methods)
            if (m.label == QLatin1String(label))
                return m;
        throw std::runtime_error(label);
    }
    SolvaneSettingRow *row(const char *key)
    {
        return findByKey<SolvaneSettingRow>(&rig.window, QString::fromLatin1(key));
    }
    // The row shows the document passed in, not the one in the container. Tests that build a
    // second row delete the first, so that looking up a key finds the present one.
    SiteTextSwitchRow *textRow(NotifySelf doc)
    {
        auto *r = new SiteTextSwitchRow(*rig.container, kNorthWorks, std::move(doc));
        rig.show(r, 600);
        return r;
    }
};

TEST_F(SwitchRows, TurningTextsOnRoutesOnlyTheSilentNumbers)
{
    NotifySelf doc = manager;
    // Changed in the copy alone, the server is not told. Home stays silent, so the row has one
    // number it may route and one it must leave.
    method(doc, "Cell").state = NotifyMethodState::stopped;
    SiteTextSwitchRow *text = textRow(doc);
    // The switch reads off although numbers exist, since neither a silent nor a stopped one
    // receives alarms.
    EXPECT_FALSE(qobject_cast<SolvaneSwitchRow *>(text->row())->value());
    EXPECT_EQ(text->row()->subtitle(), QStringLiteral("+44 7700 900123 · not used for alarms"));
    // Drops the requests from the setup, so the counts below belong to the tap.
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("site-text-row")));
    // The snack comes at the end of the flow, so the requests are complete when they are counted.
    ASSERT_TRUE(rig.runUntil([&] { return !rig.snackText().isEmpty(); }));
    EXPECT_EQ(
        rig.sent(QStringLiteral("PUT /me/notify/north-works/methods/") + method(doc, "Home").id + "/rules"),
        1);
    // This prefix matches a PUT to any path. One in total, together with the one for Home above,
    // rules out a write to Cell.
    EXPECT_EQ(rig.sent(QStringLiteral("PUT ")), 1) << "the stopped number is left alone";
    EXPECT_EQ(rig.snackText(), QStringLiteral("Alarms at North Works Water Treatment will be texted to you"));
}

// Walks down the fallbacks in order: a stopped number to verify, no number but a channel to add
// one on, and last a channel that cannot take one.
TEST_F(SwitchRows, WithoutASilentNumberTurningTextsOnChecksAddsOrSaysItCannot)
{
    // Only a stopped number: its verification starts with a new code.
    NotifySelf stopped = manager;
    // remove_if moves the kept methods to the front and returns the new end. The second end() is
    // needed to erase the whole tail and not a single element.
    stopped.methods.erase(
        std::remove_if(stopped.methods.begin(), stopped.methods.end(),
                       [](const NotifyMethod &m) { return m.label == QLatin1String("Home"); }),
        stopped.methods.end());
    // Looked up after the erase, because erasing moves elements and would leave an earlier
    // reference pointing at the wrong method.
    method(stopped, "Cell").state = NotifyMethodState::stopped;
    SiteTextSwitchRow *text = textRow(stopped);
    ASSERT_TRUE(rig.tap(QStringLiteral("site-text-row")));
    ASSERT_TRUE(rig.runUntil([&] { return rig.part(QStringLiteral("verify-intro")) != nullptr; }));
    auto *body = findByKey<SolvaneModalBody>(&rig.window, QStringLiteral("verify-body"));
    // A stopped number opens on sending a new code, as there is no code to type in yet.
    EXPECT_EQ(body->titleLabel()->text(), QStringLiteral("Send a new code"));
    EXPECT_TRUE(rig.text(QStringLiteral("verify-intro")).contains(QStringLiteral("text START")));
    // Closes the dialog before its row is deleted, so the next part starts without an open sheet.
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-not-now")));
    delete text;

    // No number: the add sheet for the site's text channel, under the row's own key.
    NotifySelf none = manager;
    // The channels are kept, so texts can still be added at this site.
    none.methods.clear();
    text = textRow(none);
    EXPECT_EQ(text->row()->subtitle(), QStringLiteral("Add your phone number to get alarms by text."));
    ASSERT_TRUE(rig.tap(QStringLiteral("site-text-row")));
    ASSERT_TRUE(rig.runUntil([&] { return rig.part(QStringLiteral("add-method-destination")) != nullptr; }));
    // An invalid number makes the add fail, and the error is then looked up under kTextKey.
    // Finding it there shows that the sheet reports to this row.
    rig.type(QStringLiteral("add-method-destination"), QStringLiteral("not a number"));
    ASSERT_TRUE(rig.tap(QStringLiteral("add-method-submit")));
    ASSERT_TRUE(rig.runUntil([&] { return text->flows().errorFor(SiteNotifyFlows::kTextKey).has_value(); }));
    EXPECT_EQ(text->flows().errorFor(SiteNotifyFlows::kTextKey),
              QStringLiteral("Enter a valid phone number."));
    delete text;

    // Offered, but with no field to type a number in: nothing to add.
    NotifySelf unaddable = none;
    // Taken by reference, as a copy would leave the document unchanged. Without a fieldId the
    // channel stays available but can no longer be added.
    for (NotifyChannel &c : unaddable.channels)
        if (c.channel == QLatin1String("sms"))
            c.fieldId.reset();
    text = textRow(unaddable);
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("site-text-row")));
    rig.settle();
    EXPECT_EQ(findByKey<InlineError>(&rig.window, QStringLiteral("site-text-error"))->message(),
              QStringLiteral("Text messages can't be added at North Works Water Treatment right now."));
    // The refusal is decided from the document alone, with nothing sent.
    EXPECT_TRUE(rig.requests.isEmpty());
}

// The first case is the working switch, the other three are read-only forms. Support is looked at
// apart from the site's setting, so a build without push still says On or Off.
TEST_F(SwitchRows, ThePushRowIsReadOnlyWherePushCannotBeUsedOrRead)
{
    struct Case {
        const char *name;
        std::function<void(NotifySelf &)> shape;
        bool supported;
        std::optional<int> devices;
        bool asSwitch;
        QString detail;
        // Compared for the read-only rows, where it takes the place of the switch.
        std::optional<QString> value;
        std::optional<QString> warning;
    };
    const std::vector<Case> cases{
        {"push works, no device receives it", [](NotifySelf &) {}, true, 0, true,
         "Alarms at North Works Water Treatment are pushed to the Vorantis app.", std::nullopt,
         QStringLiteral(
             "No device is receiving push yet. Turn on alert push notifications on the phone or tablet "
             "you want alarms on.")},
        {"no push on this build", [](NotifySelf &) {}, false, 1, false,
         "Push alerts aren't available in this build. Alarms at North Works Water Treatment are set up to "
         "reach it.",
         QStringLiteral("On"), std::nullopt},
        {"no push on this build, off at the site", [](NotifySelf &d) { d.pushEnabled = false; }, false, 1,
         false,
         "Push alerts aren't available in this build. Nothing at North Works Water Treatment is set up to "
         "reach it.",
         QStringLiteral("Off"), std::nullopt},
        {"the routing could not say", [](NotifySelf &d) { d = NotifySelf::unknownDocument(); }, true, 1,
         false, "We couldn't read whether push is set up for you here.", QStringLiteral("Unknown"),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Support is set before the start and the device count is overridden as part of it, so the
        // row is built with both in place.
        rig.push->supported = c.supported;
        // Released before the rig starts again, so the subscription from SetUp does not span the
        // restart.
        routing = {};
        rig.start(kManager, {kNorthWorks}, kNorthWorks,
                  {receivingPushDeviceCountProvider.overrideWithValue(c.devices)});
        // A fresh copy for each case, so a shape such as push off does not carry over into the
        // next.
        NotifySelf doc = manager;
        c.shape(doc);
        auto *push = new SitePushSwitchRow(*rig.container, kNorthWorks, doc);
        rig.show(push, 600);
        // The cast gives null for a row that is not a switch, which is how the two forms are told
        // apart.
        EXPECT_EQ(qobject_cast<SolvaneSwitchRow *>(push->row()) != nullptr, c.asSwitch);
        EXPECT_EQ(push->row()->label(), QStringLiteral("Push to the Vorantis app"));
        EXPECT_EQ(push->row()->subtitle(), c.detail);
        if (!c.asSwitch) {
            EXPECT_EQ(push->row()->value(), c.value);
        }
        auto *warning = findByKey<InlineError>(push, QStringLiteral("site-push-warning"));
        // The warning widget is found even while hidden, so its visibility decides whether there
        // is a warning. isVisibleTo asks whether it would show along with the row, whatever the
        // state of the window around it.
        EXPECT_EQ(warning->isVisibleTo(push) ? std::optional(warning->message()) : std::nullopt, c.warning);
        delete push;
    }
}

} // namespace site_channel_rows
} // namespace vo::test
