#include "app/features/team/oncall_board_providers.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/admin/read_only_gate.h"

#include <stdexcept>

namespace vo {

namespace {

// The backend answered, but with no board it knows.
struct BoardNotRead final : std::runtime_error {
    BoardNotRead() : std::runtime_error("the backend gave no usable on-call board") {}
};

QString identityKey(const std::optional<EffectiveIdentity> &who)
{
    return who ? who->email + u'\n' + who->username : QString();
}

} // namespace

QCoro::Task<OnCallBoard> OnCallBoardData::build(const QString &clientId)
{
    const QString site = clientId;
    // The board was read as the identity that viewed it: another one reads it again.
    const std::weak_ptr<reactive::Ref> weak = ref().weak_from_this();
    ref().listen(actingAsProvider, [weak](const auto &) {
        if (auto r = weak.lock(); r && r->mounted())
            r->invalidateSelf();
    });
    // Without the right to read it (the app viewed as an operator, a role
    // taken away) the board is not asked for: the backend would refuse it.
    if (!ref().watch(onCallRightsProvider(site)).canRead)
        co_return OnCallBoard::unknownBoard();
    std::shared_ptr<OrbendOnCallBoardClient> client = ref().read(orbendOnCallBoardClientProvider);
    const QString readFor = identityKey(ref().read(effectiveIdentityProvider));
    std::exception_ptr failure;
    try {
        OnCallBoard board = co_await client->readBoard(site);
        if (!board.unknown) {
            m_readFor = readFor;
            co_return board;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The board shown before stays, marked as the last one known; a board of
    // someone else (the app viewed as another user since) never does.
    const OnCallBoard *shown = state().valueOrNull();
    if (shown && !shown->unknown && !readFor.isEmpty() && readFor == m_readFor)
        std::rethrow_exception(failure ? failure : std::make_exception_ptr(BoardNotRead()));
    // Whatever kept the board from being read, the page says it cannot tell
    // who is on call: never that nobody is.
    co_return OnCallBoard::unknownBoard();
}

QCoro::Task<void> OnCallBoardData::reload()
{
    auto hold = this->hold();
    if (!mounted())
        co_return;
    reactive::Container &container = ref().container();
    const auto self = onCallBoardDataProvider(arg());
    // A new build: an older read still on its way is dropped when it lands,
    // so the newest read started is the one published.
    container.invalidate(self);
    async::SharedTask<OnCallBoard> next = container.read(self.future());
    try {
        co_await next;
    } catch (...) {
        // The build never fails; a read cut short by disposal has nobody to tell.
    }
}

QCoro::Task<void> OnCallBoardData::apply(OnCallWrite write)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendOnCallBoardClient> client = ref().read(orbendOnCallBoardClientProvider);
    const QString clientId = arg();
    // Counted from the send until the board read after it is published,
    // however the write ends.
    struct Running {
        OnCallBoardData *data;
        explicit Running(OnCallBoardData *d) : data(d) { ++data->m_writesRunning; }
        ~Running()
        {
            --data->m_writesRunning;
            ++data->m_writesEnded;
        }
    };
    const Running running(this);
    std::exception_ptr failure;
    try {
        co_await write(client, clientId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (writeOutcomeUnknown(failure) && mounted())
            co_await reload();
        std::rethrow_exception(failure);
    }
    if (mounted())
        co_await reload();
}

OnCallBoard OnCallBoardData::shown() const
{
    const reactive::AsyncValue<OnCallBoard> &now = state();
    if (now.kind() != reactive::AsyncValue<OnCallBoard>::Kind::Data || !now.hasValue())
        return OnCallBoard::unknownBoard();
    return now.value();
}

const reactive::AsyncNotifierFamily<OnCallBoardData, QString>
    onCallBoardDataProvider(QStringLiteral("onCallBoardDataProvider"));

const reactive::Provider<std::shared_ptr<OrbendOnCallBoardClient>> orbendOnCallBoardClientProvider =
    reactive::Provider<std::shared_ptr<OrbendOnCallBoardClient>>(
        QStringLiteral("orbendOnCallBoardClientProvider"), [](reactive::Ref &ref) {
            return std::make_shared<OrbendOnCallBoardClient>(ref.watch(orbendHttpProvider));
        });

OnCallRights onCallRights(const std::optional<VoClaims> &claims, const QString &clientId)
{
    if (!claims)
        return {};
    if (claims->superAdmin)
        return {true, true, true};
    const std::optional<VoRole> role = claims->roleFor(clientId);
    if (!role || *role == VoRole::operatorRole)
        return {};
    return {*role == VoRole::clientAdmin, true, true};
}

const reactive::Family<OnCallRights, QString>
    onCallRightsProvider(QStringLiteral("onCallRightsProvider"), [](reactive::Ref &ref, QString clientId) {
        return onCallRights(ref.watch(voClaimsProvider), clientId);
    });

const reactive::Provider<bool> onCallListsOpenByDefaultProvider =
    reactive::Provider<bool>(QStringLiteral("onCallListsOpenByDefaultProvider"), [](reactive::Ref &) {
        // Closed: the board opens on who is on call, not on fourteen days of shifts.
        return false;
    });

const reactive::Provider<OnCallClock> onCallClockProvider = reactive::Provider<OnCallClock>(
    QStringLiteral("onCallClockProvider"),
    [](reactive::Ref &ref) -> OnCallClock { return ref.watch(freshnessClockProvider); });

} // namespace vo
