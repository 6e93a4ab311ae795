// The backend's answers about the second factor and the user's devices: a
// challenge as issued, its status, a submission's and a dispatch's answer,
// the approving device's view of a challenge, one command step, the security
// overview, a passkey registration's options and the device list. Input: one
// JSON body, read as every one of them.
//
// The lenient readers never fail but with json::JsonError (an instant no
// date can hold, a device member of the wrong type); what they give keeps
// its own rules: instants are valid UTC, the verified getters agree with the
// status, the passkey is offered only with options.

#include "app/features/devices/device_summary.h"
#include "app/features/stepup/orbend_security_client.h"
#include "app/features/stepup/stepup_challenge.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

void checkInstant(const std::optional<QDateTime> &instant, const char *what)
{
    if (instant)
        require(instant->isValid() && instant->timeSpec() == Qt::UTC, what);
}

template <typename F> void leniently(F &&read)
{
    try {
        read();
    } catch (const json::JsonError &) {
    }
}

bool verifiedWord(const QString &status)
{
    return status == QLatin1String("verified") || status == QLatin1String("consumed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto body = json::tryParse(vo::fuzz::bytes(data, size));
    if (!body)
        return 0;

    if (const boost::json::object *object = body->if_object()) {
        leniently([&] {
            const vo::StepUpChallenge c = vo::StepUpChallenge::fromJson(*object);
            checkInstant(c.expiresAt, "a challenge's expiry is a valid UTC instant");
            require(!c.rungs.passkeyOffered() || c.rungs.passkeyOptions,
                    "a passkey is offered only with options");
        });
        leniently([&] {
            const vo::StepUpStatus s = vo::StepUpStatus::fromJson(*object);
            require(s.isVerified() == verifiedWord(s.status), "verified means verified or consumed",
                    s.status);
            require(!(s.isVerified() && (s.isDenied() || s.isExpired())), "one status at a time", s.status);
        });
        leniently([&] {
            const vo::StepUpVerified v = vo::StepUpVerified::fromJson(*object);
            require(v.isVerified() == (v.status == QLatin1String("verified")),
                    "a submission is verified only so");
        });
        leniently([&] { (void)vo::StepUpCodeSent::fromJson(*object); });
        leniently([&] { (void)vo::StepUpPushSent::fromJson(*object); });
        leniently([&] {
            const vo::StepUpInfo info = vo::StepUpInfo::fromJson(*object);
            checkInstant(info.expiresAt, "a request's expiry is a valid UTC instant");
            require(info.isVerified() == verifiedWord(info.status), "verified means verified or consumed");
        });
        leniently([&] {
            const vo::SecurityOverview overview = vo::SecurityOverview::fromJson(*object);
            for (const vo::PasskeySummary &p : overview.passkeys) {
                checkInstant(p.createdAt, "a passkey's creation is a valid UTC instant");
                checkInstant(p.lastUsedAt, "a passkey's last use is a valid UTC instant");
            }
            if (overview.phone) {
                checkInstant(overview.phone->activeFrom, "a number's start is a valid UTC instant");
                if (!overview.phone->verified)
                    require(!overview.phone->isCoolingOffAt(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)),
                            "only a verified number cools off");
            }
            for (const vo::ApprovalDeviceSummary &d : overview.approvalDevices)
                checkInstant(d.enrolledAt, "an approver's enrolment is a valid UTC instant");
            for (const vo::RemovedApprovalDevice &d : overview.removedApprovalDevices)
                checkInstant(d.removedAt, "an approver's removal is a valid UTC instant");
        });
        leniently([&] { (void)vo::PasskeyRegistrationOptions::fromJson(*object); });
    }
    if (const boost::json::array *steps = body->if_array())
        for (const boost::json::value &step : *steps)
            (void)vo::stepUpStepLine(step);
    (void)vo::stepUpStepLine(*body);

    leniently([&] {
        for (const vo::DeviceSummary &d : vo::deviceListFromJson(&*body)) {
            require(d.updatedAt.isValid() && d.updatedAt.timeSpec() == Qt::UTC,
                    "a device's update is a UTC instant");
            checkInstant(d.mutedUntil, "a device's mute is a valid UTC instant");
        }
    });
    return 0;
}
