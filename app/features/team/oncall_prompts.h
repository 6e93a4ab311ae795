#pragma once

// The questions the board view's writes put to the user between sends: a
// plain confirmation, the consequence of an edit that would leave alarms
// reaching nobody, and what still depends on an item that was to be
// deleted. The view's runners ask through this interface only, so tests
// answer for the user; the on-call sheets bind the real one.

#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/team/oncall_board.h"
#include "app/features/team/oncall_board_client.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vo {

// One dependent that blocks a delete, and how to show it on the board (none:
// it is not on the board).
struct CantDeleteRow {
    DeleteBlocker blocker;
    std::function<void()> jumpTo;
};

class OnCallPrompts {
public:
    virtual ~OnCallPrompts() = default;
    // True only when the confirm button was used.
    virtual QCoro::Task<bool> confirm(QWidget *context, SolvaneConfirmSpec question) = 0;
    // The refusal's consequence, with the flow's confirm label; true only when confirmed.
    virtual QCoro::Task<bool> confirmConsequence(QWidget *context, OnCallRefusal refusal,
                                                 QString confirmLabel, QString siteName) = 0;
    // Completes when the sheet closes.
    virtual QCoro::Task<void> showCantDeleteSheet(QWidget *context, std::vector<CantDeleteRow> rows,
                                                  QString title) = 0;
};

// The on-call sheets by default; tests answer for the user.
extern const reactive::Provider<std::shared_ptr<OnCallPrompts>> onCallPromptsProvider;

} // namespace vo
