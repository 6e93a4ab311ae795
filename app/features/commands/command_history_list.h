#pragma once
// The history sheet's list of runs, one row a run that opens to its steps.
// Only the rows in view exist as widgets: a history can hold a thousand runs.
#include "app/design_system/theme/themed_widget.h"
#include "app/features/commands/site_command.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vo {

class HistoryRunList : public ThemedWidget {
public:
    using ThemedWidget::ThemedWidget;

    // The runs to list, as historyRuns leaves them; rows already open stay open.
    virtual void setRuns(const std::vector<CommandRun> &runs, const QDateTime &now) = 0;
    // The ages in the titles follow `now`.
    virtual void setNow(const QDateTime &now) = 0;
    virtual bool showsRunUnderWay() const = 0;
    // Called when the list's height changed.
    virtual void setOnResized(std::function<void()> onResized) = 0;
    virtual std::vector<QString> ids() const = 0;
    virtual std::optional<std::size_t> indexOf(const QString &id) const = 0;
    virtual bool isExpanded(std::size_t i) const = 0;
    // Opens or closes a run's steps; false when it has none to show.
    virtual bool setExpanded(std::size_t i, bool expanded) = 0;
};

HistoryRunList *makeHistoryRunList(QWidget *parent = nullptr);

} // namespace vo
