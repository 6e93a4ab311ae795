#pragma once

// Shelving: an alert's notifications are silenced until a chosen time while
// it keeps firing (a Grafana silence). The sheet asks for the end, then the
// alert is shelved; un-shelving removes its silences. Failures show on the
// snack bar while the calling view is shown.

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alert_screens/alarm_mute_sheet.h"
#include "app/features/alerts/alert.h"

#include <QCoroTask>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <exception>
#include <functional>
#include <vector>

namespace reactive {
class Container;
}

namespace vo::alert_screens {

struct ShelveOption {
    QString label;
    QDateTime until;
    bool operator==(const ShelveOption &) const = default;
};

// "1 hour", "4 hours", "8 hours", "Until end of shift".
std::vector<ShelveOption> shelveOptions(const QDateTime &now,
                                        const QTimeZone &zone = SolvaneFormats::localZone());

// The time of day the picker proposes: the hour and minute an hour from now.
QTime proposedShelveTime(const QDateTime &now, const QTimeZone &zone = SolvaneFormats::localZone());
// The shelve end for a picked time of day: today at that time (seconds 0),
// or the same wall time tomorrow when that is not after now.
QDateTime customShelveEnd(const QDateTime &now, const QTime &picked,
                          const QTimeZone &zone = SolvaneFormats::localZone());

// Refused as not allowed (a 401 or 403): the only failures worded as permission.
inline const QString kShelveFailed =
    QStringLiteral("Couldn't shelve this alarm. You may not have permission.");
inline const QString kUnshelveFailed =
    QStringLiteral("Couldn't un-shelve this alarm. You may not have permission.");
extern const AlertWriteWords kShelveWords;
extern const AlertWriteWords kUnshelveWords;

// "Mutes "<name>" for the chosen window. The alarm keeps firing — this only quiets the noise."
QString shelveExplanation(const QString &alertName);

// The sheet's content. It closes its modal with the shelve end (a QDateTime).
class ShelveSheet : public SheetCard {
    Q_OBJECT
public:
    ShelveSheet(const QString &alertName, std::function<QDateTime()> now, QWidget *parent = nullptr);

private:
    QCoro::Task<> pickCustom();

    std::function<QDateTime()> m_now;
};

QCoro::Task<> showShelveSheet(QWidget *context, reactive::Container &container, alerts::Alert alert);
QCoro::Task<> unshelveAlert(QWidget *context, reactive::Container &container, alerts::Alert alert);

} // namespace vo::alert_screens
