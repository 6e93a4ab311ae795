/*
 * Hosts one child widget and opens the run sheet over it when it is given a run id. Both the
 * constructor and setRunId() go through maybeOpen(), which waits for a zero timer and then starts
 * open(). If the widget isn't visible by then, showEvent() takes the request up again. Once the
 * sheet closes, open() removes the run from the location if it is still there.
 */
#include "app/features/commands/command_result_landing.h"

#include "app/design_system/components/controls/solvane_control.h"
#include "app/features/commands/command_run_sheet.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/http/url.h"
#include "lib/router/router.h"

#include <QTimer>
#include <QVBoxLayout>

namespace vo {

CommandResultLanding::CommandResultLanding(reactive::Container &container, QString site,
                                           std::optional<QString> runId, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_site(std::move(site)), m_runId(std::move(runId))
{
    setObjectName(QStringLiteral("command-result-landing"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    maybeOpen();
}

// Null is accepted and leaves the landing empty, with no size of its own.
void CommandResultLanding::setChild(QWidget *child)
{
    if (child == m_child)
        return;
    if (m_child) {
        // Out of the tree at once; freed after the turn, since this may run
        // inside one of its own callbacks.
        m_child->hide();
        m_child->setParent(nullptr);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) {
        layout()->addWidget(child);
        child->show();
    }
    updateGeometry();
}

void CommandResultLanding::setRunId(std::optional<QString> runId)
{
    if (runId == m_runId)
        return;
    m_runId = std::move(runId);
    maybeOpen();
}

// m_lastOpened keeps the id just opened from opening again when maybeOpen() is called for another
// reason, such as a later show.
bool CommandResultLanding::wantsToOpen() const
{
    return m_runId && http::namesOneSegment(*m_runId) && m_runId != m_lastOpened;
}

void CommandResultLanding::maybeOpen()
{
    // One timer is enough for several changes, since it reads m_runId when it fires: "a" followed
    // at once by "b" opens only "b".
    if (!wantsToOpen() || m_openPending)
        return;
    // After the frame in which the overview arrived, and only once it is
    // shown: a location reached from another branch shows it a moment later.
    m_openPending = true;
    const QPointer<CommandResultLanding> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_openPending = false;
        // The id may have changed or been cleared while the timer waited.
        if (!self->wantsToOpen())
            return;
        if (!self->isVisible()) {
            self->m_openWhenShown = true;
            return;
        }
        // Recorded before the sheet starts, so calls made while it is open don't open the same run
        // a second time.
        self->m_lastOpened = self->m_runId;
        async::spawn(open(self, *self->m_runId), QStringLiteral("command result"));
    });
}

void CommandResultLanding::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    if (m_openWhenShown) {
        m_openWhenShown = false;
        maybeOpen();
    }
}

// Works on its own copies because the landing can be destroyed while the sheet is open; `self` is
// tested before anything more is done. The container reference is used after the wait, so the
// container must outlive it.
QCoro::Task<> CommandResultLanding::open(QPointer<CommandResultLanding> self, QString runId)
{
    reactive::Container &container = self->m_container;
    const QString site = self->m_site;
    QWidget *context = self.data();
    // Named, not temporaries inside co_await (GCC 12 destroys those twice).
    std::optional<QString> noLabel;
    std::vector<CommandStep> noSteps;
    co_await showCommandRunSheet(context, container, runId, site, std::move(noLabel), std::move(noSteps));
    if (!self)
        co_return;
    // Drop the run from the location, unless the user went elsewhere meanwhile.
    const std::shared_ptr<router::Router> router = container.read(appRouterProvider);
    if (!router)
        co_return;
    // If the location already names run "b" when the sheet for "a" closes, it is left as it is.
    const router::RouteState &state = router->state();
    if (state.path == QLatin1String("/") && state.queryParameter(QStringLiteral("commandRun")) == runId)
        router->go(QStringLiteral("/"));
}

QSize CommandResultLanding::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

QSize CommandResultLanding::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

bool CommandResultLanding::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int CommandResultLanding::heightForWidth(int width) const
{
    return m_child ? heightAtWidth(m_child, width) : 0;
}

} // namespace vo

#include "moc_command_result_landing.cpp"
