/*
 * Asks until when an alarm is to be shelved, sends the write and shows what came of it.
 * ShelveSheet offers fixed ends and a custom time of day, and closes its modal with the chosen
 * QDateTime; showShelveSheet awaits that value, passes it to shelveAlarm and puts a returned text
 * on the snack bar. Ends are worked out from the clock at the moment of choice, not when the sheet
 * was built. Un-shelving needs no sheet and goes straight to the write.
 */
#include "app/features/alert_screens/shelve_sheet.h"

#include "app/core/error/app_exception.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/alert_screens/shelve_flow.h"
#include "app/features/alerts/alert_provider.h"
#include "lib/async/spawn.h"
#include "lib/time/calendar.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vo::alert_screens {

using alerts::Alert;

// The texts are matched by position, so their order must follow AlertWriteWords. In the fourth, %1
// stands in mid-sentence; in the last two it opens the sentence.
const AlertWriteWords kShelveWords{
    kShelveFailed,
    QStringLiteral("Couldn't shelve this alarm: the server had a problem. Try again in a moment."),
    QStringLiteral("Couldn't shelve this alarm. Try again."),
    QStringLiteral("Couldn't shelve this alarm: %1 and it was not shelved. Try again."),
    QStringLiteral("%1: this alarm may have been shelved. Check the list before trying again."),
    QStringLiteral("%1, but this alarm is shelved."),
};

const AlertWriteWords kUnshelveWords{
    kUnshelveFailed,
    QStringLiteral("Couldn't un-shelve this alarm: the server had a problem. Try again in a moment."),
    QStringLiteral("Couldn't un-shelve this alarm. Try again."),
    QStringLiteral("Couldn't un-shelve this alarm: %1 and it is still shelved. Try again."),
    QStringLiteral("%1: this alarm may have been un-shelved. Check the list before trying again."),
    QStringLiteral("%1, but this alarm is no longer shelved."),
};

std::vector<ShelveOption> shelveOptions(const QDateTime &now, const QTimeZone &zone)
{
    std::vector<ShelveOption> out;
    for (const MuteEndOption &o : alarmMuteDurations(now, zone))
        out.push_back({o.label, o.until});
    return out;
}

QTime proposedShelveTime(const QDateTime &now, const QTimeZone &zone)
{
    // The hour is added to the instant before converting: 23:40 local proposes 00:40, which
    // customShelveEnd then places on tomorrow.
    const QTime t = now.addSecs(3600).toTimeZone(zone).time();
    return QTime(t.hour(), t.minute());
}

QDateTime customShelveEnd(const QDateTime &now, const QTime &picked, const QTimeZone &zone)
{
    const QDate today = caltime::localDate(now, zone);
    const QTime at(picked.hour(), picked.minute());
    const QDateTime candidate = caltime::atWallClock(today, at, zone);
    // At 14:20:30 a picked 14:20 becomes 14:20:00, which is past, so it means tomorrow; 14:21 is
    // still today.
    if (candidate > now)
        return candidate;
    // Adds a calendar day, not 24 hours, so the wall time holds across a clock change.
    return caltime::atWallClock(today.addDays(1), at, zone);
}


QString shelveExplanation(const QString &alertName)
{
    return QStringLiteral("Mutes \"") + alertName +
           QStringLiteral("\" for the chosen window. The alarm keeps firing — this only quiets the noise.");
}

ShelveSheet::ShelveSheet(const QString &alertName, std::function<QDateTime()> now, QWidget *parent)
    : SheetCard(parent), m_now(std::move(now))
{
    setObjectName(QStringLiteral("shelve-sheet"));
    addHeader(QStringLiteral("Shelve alarm"), shelveExplanation(alertName), QStringLiteral("shelve"));
    addDivider();
    QVBoxLayout *ends = addChoices(QStringLiteral("shelve-options"));
    int index = 0;
    for (const ShelveOption &option : shelveOptions(m_now())) {
        const QString label = option.label;
        auto *row = new SheetOptionRow(
            label,
            [this, label] {
                // The row keeps only its label and looks the end up anew, so "1 hour" runs from
                // the tap even if the sheet stood open for ten minutes. If the label is no longer
                // on offer, the tap does nothing.
                for (const ShelveOption &o : shelveOptions(m_now()))
                    if (o.label == label)
                        closeModal(this, QVariant(o.until));
            },
            this);
        row->setObjectName(QStringLiteral("shelve-option-%1").arg(index++));
        ends->addWidget(row);
    }
    auto *custom = new SheetOptionRow(
        QStringLiteral("Custom time…"),
        [this] { async::spawn(pickCustom(), QStringLiteral("shelve custom time")); }, this);
    custom->setObjectName(QStringLiteral("shelve-option-custom"));
    ends->addWidget(custom);
}

QCoro::Task<> ShelveSheet::pickCustom()
{
    // The sheet can be destroyed while the picker is open, so the guard is checked before it is
    // touched again.
    QPointer<ShelveSheet> self(this);
    const QTime proposed = proposedShelveTime(m_now());
    QString title = QStringLiteral("Shelve until");
    const std::optional<QTime> picked = co_await showSolvaneTimePicker(this, std::move(title), proposed);
    if (!picked || !self)
        co_return; // dismissed: the sheet stays open
    // The clock is read again after the picker: 15:00 chosen in a picker opened at 14:59 but
    // confirmed at 15:01 means tomorrow.
    closeModal(self, QVariant(customShelveEnd(self->m_now(), *picked)));
}

QCoro::Task<> showShelveSheet(QWidget *contextWidget, reactive::Container &container, Alert alert)
{
    QPointer<QWidget> context(contextWidget);
    if (!context)
        co_return;
    const QString name = alert.alertname;
    ModalBuilder builder = [name](QWidget *parent) -> QWidget * {
        return new ShelveSheet(
            name, [] { return QDateTime::currentDateTimeUtc(); }, parent);
    };
    const std::optional<QDateTime> until =
        co_await showSolvaneBottomSheet<QDateTime>(context, std::move(builder));
    // If the calling view went away during the choice, nothing is shelved: no write has been sent
    // yet.
    if (!until || !context)
        co_return;
    const std::optional<QString> said = co_await shelveAlarm(container, std::move(alert), *until);
    if (said && context)
        showSnackBar(context, *said);
}

QCoro::Task<> unshelveAlert(QWidget *contextWidget, reactive::Container &container, Alert alert)
{
    // Unlike in showShelveSheet, the write is sent even if the widget is gone; the guard only
    // decides whether its text is shown.
    QPointer<QWidget> context(contextWidget);
    const std::optional<QString> said = co_await unshelveAlarm(container, std::move(alert));
    if (said && context)
        showSnackBar(context, *said);
}

} // namespace vo::alert_screens
