/*
 * Answers whether a team write must be refused because a demo session is active, and explains the
 * refusal on the snack bar.
 */
#include "app/features/team/team_write_refusal.h"

#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/auth/demo_session.h"

namespace vo {

bool refuseTeamWriteOnDemo(QWidget *context, reactive::Container &container)
{
    if (!container.read(demoSessionProvider))
        return false;
    // Without a host the explanation is dropped, but the write is still refused.
    if (SolvaneSnackHost *snack = SolvaneSnackHost::of(context))
        snack->show(
            QStringLiteral("This is a shared demo account, so its team and on-call setup can't be changed. "
                           "Everything you can see works the same for your own plant."),
            std::chrono::seconds(4));
    return true;
}

} // namespace vo
