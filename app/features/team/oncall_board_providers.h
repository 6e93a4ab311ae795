#pragma once

// The on-call board of each site in the provider container, the user's
// on-call rights at a site, and the small values the on-call screens read:
// the board client, "now", and whether the board view's lists start open.
// Every edit goes through the board's apply: the read-only gate first, the
// write, then a fresh read of the board.

#include "app/domain/entities/vo_claims.h"
#include "app/features/team/oncall_board.h"
#include "app/features/team/oncall_board_client.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vo {

extern const reactive::Provider<std::shared_ptr<OrbendOnCallBoardClient>> orbendOnCallBoardClientProvider;

// One write of the on-call setup: takes the board client and the site's
// client id, completes when the backend took the edit.
using OnCallWrite = std::function<QCoro::Task<void>(std::shared_ptr<OrbendOnCallBoardClient>, QString)>;

// Keyed by the site's client id. A board that cannot be read (a failed
// request, a document of the wrong shape, the backend's unknown board) is the
// unknown board, unless a board was read before for the same person: a read
// that fails then is an error that keeps that board as its value, the last
// one known, and the page says so instead of forgetting who is on call.
class OnCallBoardData final : public reactive::FamilyAsyncNotifier<OnCallBoard, QString> {
public:
    QCoro::Task<OnCallBoard> build(const QString &clientId) override;
    // Loading (keeping the board shown meanwhile), then the board read again;
    // completes once the newest read started has been published.
    QCoro::Task<void> reload();
    // The read-only gate (ActingReadOnlyException, nothing sent), the write,
    // then reload. A failed write reaches the caller unchanged and leaves the
    // board as it is, unless its outcome is unknown: the board is then read
    // again, quietly, before the failure goes on.
    QCoro::Task<void> apply(OnCallWrite write);
    // The board as last published; the unknown board while a read is on its
    // way, and when the last read failed (a kept board says nothing of now).
    OnCallBoard shown() const;
    // Writes on their way, and how many have ended (the board read again
    // after them published): a view drawn anew tells its own writes' boards
    // from boards read for other reasons.
    int writesRunning() const { return m_writesRunning; }
    quint64 writesEnded() const { return m_writesEnded; }

private:
    int m_writesRunning = 0;
    quint64 m_writesEnded = 0;
    // Whom the kept board was read for (their e-mail and user name); empty: nobody.
    QString m_readFor;
};

extern const reactive::AsyncNotifierFamily<OnCallBoardData, QString> onCallBoardDataProvider;

struct OnCallRights {
    bool canEditChain = false;
    bool canManage = false;
    bool canRead = false;
    bool operator==(const OnCallRights &) const = default;
};

// Super admins may do everything; a client admin may edit the chain too; a
// manager may read and manage the rest; anyone else, or no one signed in, nothing.
OnCallRights onCallRights(const std::optional<VoClaims> &claims, const QString &clientId);

// Keyed by client id; follows the effective claims.
extern const reactive::Family<OnCallRights, QString> onCallRightsProvider;

// Whether the board view's lists (shift lists, the week, folded coverage
// rows) start open; read once when a view starts.
extern const reactive::Provider<bool> onCallListsOpenByDefaultProvider;

// "Now" for the on-call screens: the application's freshness clock, unchanged.
using OnCallClock = std::function<QDateTime()>;
extern const reactive::Provider<OnCallClock> onCallClockProvider;

} // namespace vo
