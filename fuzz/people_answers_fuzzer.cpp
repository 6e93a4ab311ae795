// The backend's answers about people and who is on call: a site's team and
// the partner list, the on-call board and the on-call snapshot, the people a
// super admin may view as and the recent ones, the view-as state, the phone
// import report, the demo scenario board and the user's own notification
// routing. Input: one JSON document, read by every reader in turn.
//
// The team's text and flag keys are strict (a wrong type fails the list with
// its path, json::JsonError); the board fails only for a verdict list or
// hand-off times of the wrong shape (OnCallBoardShapeError); the scenario
// board and the admin client's readers refuse with FormatError. Everything
// else is read leniently and never throws. A view-as state without a user
// name is no session, so no empty "X-Acting-As" can go out.

#include "app/core/error/format_error.h"
#include "app/core/session/acting_as.h"
#include "app/features/admin/import_phones_report.h"
#include "app/features/admin/orbend_admin_client.h"
#include "app/features/admin/view_as_user.h"
#include "app/features/notify/notify_self.h"
#include "app/features/scenarios/scenario.h"
#include "app/features/team/oncall_board.h"
#include "app/features/team/oncall_client.h"
#include "app/features/team/team_client.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

using vo::fuzz::require;

template <typename Read>
void readAllowing(Read read)
{
    try {
        read();
    } catch (const json::JsonError &) {
    } catch (const vo::FormatError &) {
    } catch (const vo::OnCallBoardShapeError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const auto document = json::tryParse(vo::fuzz::bytes(data, size));
    if (!document)
        return 0;
    const boost::json::value &d = *document;
    const QString site = QStringLiteral("north-works");

    readAllowing([&] { (void)vo::parseTeamMembers(&d); });
    readAllowing([&] { (void)vo::parsePartners(&d); });
    readAllowing([&] { (void)vo::AddMemberResult::fromJson(d); });
    readAllowing([&] { (void)vo::OnCallBoard::fromJson(d, site); });
    readAllowing([&] { (void)vo::OnCallSnapshot::fromJson(d, site); });
    readAllowing([&] { (void)vo::ViewAsUser::fromJson(d); });
    readAllowing([&] { (void)vo::RecentTarget::fromJson(d); });
    readAllowing([&] { (void)vo::ImportPhonesReport::fromJson(d); });
    readAllowing([&] {
        (void)vo::ScenarioBoard::fromJson(d, QDateTime(QDate(2026, 12, 19), QTime(10, 0), QTimeZone::utc()));
    });
    readAllowing([&] { (void)vo::NotifySelf::fromJson(d, site); });
    readAllowing([&] {
        if (const std::optional<vo::ActingAs> acting = vo::ActingAs::fromState(d))
            require(!acting->username.trimmed().isEmpty(), "a view-as session names its user",
                    QString::fromStdString(boost::json::serialize(d)));
    });
    return 0;
}
