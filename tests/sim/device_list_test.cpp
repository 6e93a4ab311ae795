// The stand-in's list and removal of registered devices: the manager's seed,
// the wire form, owner-only removal and the fault switch on the list.

#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// The account whose seeded devices these tests read. It serves both as a sign-in name and as the
// value of X-Acting-As, so the two uses must name the same user.
const QString kManager = QStringLiteral("manager@demo.vorantis.test");
const QString kDeviceListOperator = QStringLiteral("operator@demo.vorantis.test");

// For requests made with sim.send, which takes its headers as given. sim.get and sim.postJson are
// handed the bare token instead.
QByteArray bearer(const QByteArray &token)
{
    return "Bearer " + token;
}

// Device id -> the list's entry.
std::map<std::string, boost::json::object> byId(const SimResponse &r)
{
    // A repeated device id would overwrite its earlier entry, so the map's size counts distinct
    // ids, not list entries.
    std::map<std::string, boost::json::object> out;
    for (const auto &d : r.json().at("devices").as_array())
        out[std::string(d.at("deviceId").as_string())] = d.as_object();
    return out;
}

TEST(SimDeviceList, SeedsTheManagerOneDeviceForEachPushReading)
{
    SimHarness sim;
    const QByteArray token = sim.signIn(kManager, QStringLiteral("Manager-demo-1")).idToken;
    ASSERT_FALSE(token.isEmpty());
    const SimResponse r = sim.get(QStringLiteral("/me/devices"), token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const auto &list = r.json().at("devices").as_array();
    // Six entries here and six distinct ids found below together prove that the seed holds nothing
    // else.
    ASSERT_EQ(list.size(), 6u);
    // Newest registration first.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1].at("updatedAt").as_int64(), list[i].at("updatedAt").as_int64());

    const auto devices = byId(r);
    struct Case {
        const char *id;
        bool alertsEnabled, muted, hasPushToken;
        boost::json::value notificationsEnabled;
        bool receivingPush;
    };
    // Mutes are judged in seconds against the harness's own time, not the machine's clock.
    const qint64 now = sim.now.toSecsSinceEpoch();
    // The first device meets every condition for push: alerts on, not muted, a token held,
    // notifications allowed. Each of the other five breaks exactly one of them, so a condition
    // that receivingPush forgot would fail its own row.
    const std::vector<Case> cases{
        {"approver-manager-iphone", true, false, true, true, true},
        {"approver-manager-mac", true, true, true, true, false},
        {"device-control-room-pc", false, false, true, true, false},
        {"device-manager-ipad", true, false, false, true, false},
        {"device-manager-pixel", true, false, true, false, false},
        {"device-manager-browser", true, false, true, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(devices.count(c.id));
        const boost::json::object &d = devices.at(c.id);
        EXPECT_EQ(d.at("alertsEnabled"), c.alertsEnabled);
        const boost::json::value &mute = d.at("mutedUntil");
        // A null mutedUntil and one that has already passed both count as not muted.
        EXPECT_EQ(!mute.is_null() && mute.as_int64() > now, c.muted);
        EXPECT_EQ(d.at("hasPushToken"), c.hasPushToken);
        // Compared as a JSON value, because null (the browser's case) must stay distinct from
        // false (the pixel's).
        EXPECT_EQ(d.at("notificationsEnabled"), c.notificationsEnabled);
        EXPECT_EQ(d.at("receivingPush"), c.receivingPush);
        EXPECT_TRUE(d.at("updatedAt").is_int64());
        EXPECT_TRUE(d.at("platform").is_string());
        EXPECT_TRUE(d.at("appChannel") == "stable" || d.at("appChannel") == "beta");
    }
    EXPECT_EQ(devices.at("device-manager-browser").at("label"), nullptr) << "named by its platform";

    // They are the manager's alone.
    const SimResponse other = sim.get(QStringLiteral("/me/devices"),
                                      sim.signIn(kDeviceListOperator, QStringLiteral("Operator-demo-1")).idToken);
    // A user without devices gets an empty list, not an error.
    ASSERT_EQ(other.status, 200);
    EXPECT_TRUE(other.json().at("devices").as_array().empty());
}

TEST(SimDeviceList, RemovesOnlyTheOwnersDevice)
{
    SimHarness sim;
    const QByteArray manager = sim.signIn(kManager, QStringLiteral("Manager-demo-1")).idToken;
    const QByteArray op = sim.signIn(kDeviceListOperator, QStringLiteral("Operator-demo-1")).idToken;
    ASSERT_FALSE(manager.isEmpty());
    ASSERT_FALSE(op.isEmpty());

    // Without a token both the list and the removal stop at 401, before it matters whether the
    // device exists.
    EXPECT_EQ(sim.get(QStringLiteral("/me/devices")).status, 401);
    EXPECT_EQ(sim.send("DELETE", QStringLiteral("/me/devices/device-manager-pixel")).status, 401);
    // The operator gets 404 rather than 403, so the answer does not reveal that the id belongs to
    // someone. The manager's own removal of the same device further down shows that it was still
    // there.
    EXPECT_EQ(sim.send("DELETE", QStringLiteral("/me/devices/device-manager-pixel"), {},
                       {{"Authorization", bearer(op)}})
                  .status,
              404)
        << "another user's device is as unknown as one nobody has";

    // A device registered under an id that needs encoding.
    const boost::json::object odd{{"deviceId", "lab/pc 2"},
                                  {"fcmToken", "tok"},
                                  {"platform", "windows"},
                                  {"notificationsEnabled", true}};
    ASSERT_EQ(sim.postJson(QStringLiteral("/me/devices"), odd, manager).status, 200);
    EXPECT_EQ(byId(sim.get(QStringLiteral("/me/devices"), manager)).count("lab/pc 2"), 1u);
    // %2F is the slash and %20 the space, so this names the id "lab/pc 2". Left bare, the slash
    // would read as the start of another path segment.
    EXPECT_EQ(sim.send("DELETE", QStringLiteral("/me/devices/lab%2Fpc%202"), {},
                       {{"Authorization", bearer(manager)}})
                  .status,
              204);
    EXPECT_EQ(sim.send("DELETE", QStringLiteral("/me/devices/device-manager-pixel"), {},
                       {{"Authorization", bearer(manager)}})
                  .status,
              204);
    // A repeated removal is not answered with a second 204: once gone, the device is unknown to
    // its owner too.
    EXPECT_EQ(sim.send("DELETE", QStringLiteral("/me/devices/device-manager-pixel"), {},
                       {{"Authorization", bearer(manager)}})
                  .status,
              404);
    const auto left = byId(sim.get(QStringLiteral("/me/devices"), manager));
    // Six seeded, one registered, two removed: 6 + 1 - 2 = 5.
    EXPECT_EQ(left.size(), 5u);
    EXPECT_FALSE(left.count("lab/pc 2"));
    EXPECT_FALSE(left.count("device-manager-pixel"));
}

TEST(SimDeviceList, AnAdministratorViewingAsSomeoneSeesTheirDevices)
{
    SimHarness sim;
    const QByteArray super =
        sim.signIn(QStringLiteral("super@vorantis.test"), QStringLiteral("Super-demo-1")).idToken;
    const QByteArray op = sim.signIn(kDeviceListOperator, QStringLiteral("Operator-demo-1")).idToken;
    // The administrator asks to view as the manager first. The list request that follows still
    // carries the administrator's own token and names the manager in X-Acting-As.
    ASSERT_EQ(sim.send("POST", QStringLiteral("/admin/impersonate"), "{\"username\":\"" + kManager.toUtf8() + "\"}",
                       {{"Authorization", bearer(super)}})
                  .status,
              200);
    const SimResponse viewed =
        sim.send("GET", QStringLiteral("/me/devices"), {},
                 {{"Authorization", bearer(super)}, {"X-Acting-As", kManager.toUtf8()}});
    ASSERT_EQ(viewed.status, 200);
    EXPECT_EQ(viewed.json().at("devices").as_array().size(), 6u);
    // An operator sending the same header is refused outright, instead of having it ignored and
    // being shown their own empty list.
    EXPECT_EQ(sim.send("GET", QStringLiteral("/me/devices"), {},
                       {{"Authorization", bearer(op)}, {"X-Acting-As", kManager.toUtf8()}})
                  .status,
              403);
}

TEST(SimDeviceList, TheFaultSwitchFailsTheList)
{
    SimHarness sim;
    const QByteArray token = sim.signIn(kManager, QStringLiteral("Manager-demo-1")).idToken;
    // Integer division accepts any 2xx status, such as 201 / 100 = 2. The test needs the rule to
    // be taken, not a particular success code.
    ASSERT_EQ(sim.postJson(QStringLiteral("/sim/faults"),
                           {{"method", "GET"}, {"path", "/me/devices"}, {"status", 503}, {"count", 1}})
                      .status /
                  100,
              2);
    EXPECT_EQ(sim.get(QStringLiteral("/me/devices"), token).status, 503);
    // With count 1 the first list request used the rule up, so the same token now gets the real
    // answer.
    EXPECT_EQ(sim.get(QStringLiteral("/me/devices"), token).status, 200);
}

} // namespace
} // namespace vo::test
