/*
 * Shares a limited number of animation grants among live handles. Acquiring or releasing a handle
 * changes the ledger's list and asks for a re-grant, which runs at once or, inside a frame phase,
 * later from the event queue. The requester owns its handle while the ledger keeps a bare pointer,
 * so each destructor cuts the link to the other side.
 */
#include "app/design_system/motion/ambient_motion.h"

#include "app/design_system/theme/ui_context.h"

#include <algorithm>

namespace vo {

AmbientHandle::AmbientHandle(AmbientMotionLedger *ledger, AmbientPriority priority, quint64 sequence)
    : m_ledger(ledger), m_priority(priority), m_sequence(sequence)
{}

AmbientHandle::~AmbientHandle()
{
    release();
}

void AmbientHandle::release()
{
    if (m_released)
        return;
    // Set before remove(), whose grant pass emits signals: a listener that calls release() again
    // then stops at the check above.
    m_released = true;
    if (m_ledger)
        m_ledger->remove(this);
    // Nobody listens to a released handle any more.
    disconnect(this, &AmbientHandle::mayAnimateChanged, nullptr, nullptr);
}

void AmbientHandle::setMayAnimate(bool value)
{
    if (m_mayAnimate == value)
        return;
    m_mayAnimate = value;
    emit mayAnimateChanged(value);
}

AmbientMotionLedger::AmbientMotionLedger(QObject *parent) : QObject(parent) {}

AmbientMotionLedger::~AmbientMotionLedger()
{
    // Handles can outlive the ledger; with no ledger, their release() only marks them and drops
    // their listeners.
    for (AmbientHandle *h : m_live)
        h->m_ledger = nullptr;
}

std::unique_ptr<AmbientHandle> AmbientMotionLedger::acquire(AmbientPriority priority)
{
    std::unique_ptr<AmbientHandle> handle(new AmbientHandle(this, priority, m_nextSequence++));
    m_live.push_back(handle.get());
    regrant();
    return handle;
}

void AmbientMotionLedger::remove(AmbientHandle *handle)
{
    std::erase(m_live, handle);
    regrant();
}

void AmbientMotionLedger::regrant()
{
    if (!FramePhase::active()) {
        grantPass();
        return;
    }
    if (m_regrantPending)
        return;
    // Requests made before the queued pass runs fold into it, because the pass reads m_live only
    // when it starts.
    m_regrantPending = true;
    // A queued call runs once the events of the current frame are done.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_regrantPending = false;
            grantPass();
        },
        Qt::QueuedConnection);
}

void AmbientMotionLedger::grantPass()
{
    // Sorts a copy, so m_live keeps its order and can change while listeners run. With a budget of
    // 2, connectionKardel (sequence 0), heroSweep (1) and alarmBreath (2) sort to 2, 1, 0, and
    // connectionKardel gets no grant.
    std::vector<AmbientHandle *> order = m_live;
    std::sort(order.begin(), order.end(), [](const AmbientHandle *a, const AmbientHandle *b) {
        if (a->m_priority != b->m_priority)
            return int(a->m_priority) < int(b->m_priority);
        return a->m_sequence < b->m_sequence;
    });
    for (std::size_t i = 0; i < order.size(); ++i) {
        // A listener may release handles while we write; skip the ones gone.
        if (std::find(m_live.begin(), m_live.end(), order[i]) != m_live.end())
            order[i]->setMayAnimate(i < std::size_t(kBudget));
    }
    emit changed();
}

namespace {

const ScopeKey<QPointer<AmbientMotionLedger>> kLedgerScope{"ambient motion"};

WidgetScope<QPointer<AmbientMotionLedger>> &ledgerScopes()
{
    return UiContext::current().scope(kLedgerScope);
}

} // namespace

void AmbientMotionScope::provide(QWidget *scope, AmbientMotionLedger *ledger)
{
    if (!scope)
        return;
    const auto *current = ledgerScopes().at(scope);
    if ((current ? current->data() : nullptr) == ledger)
        return;
    if (ledger)
        ledgerScopes().set(scope, QPointer<AmbientMotionLedger>(ledger));
    else
        ledgerScopes().clear(scope);
    emit UiContext::current().ambientLedgerChanged();
}

AmbientMotionLedger *AmbientMotionScope::maybeOf(const QWidget *widget)
{
    // An entry whose ledger was destroyed yields nullptr, as its QPointer has cleared itself.
    const auto *ledger = ledgerScopes().nearest(widget);
    return ledger ? ledger->data() : nullptr;
}

} // namespace vo

#include "moc_ambient_motion.cpp"
