#pragma once

// Muting an alarm for oneself: the user's own devices stop being notified
// for a while, by the alarm's rule or by its equipment, while everyone else
// is still paged and the alarm still shows. The sheet chooses scope and end,
// the backend keeps the mute; un-muting removes the keys that match.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alerts/alert.h"
#include "app/features/alerts/alert_source.h"
#include "app/features/alerts/alert_write_words.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QTimeZone>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace reactive {
class Container;
}

namespace vo::alert_screens {

// The sheet's answer.
struct MuteRequest {
    alerts::AlertMuteScope scope = alerts::AlertMuteScope::rule;
    QString target;
    QDateTime until;
    bool operator==(const MuteRequest &) const = default;
};

// An end time the sheets offer.
struct MuteEndOption {
    QString label;
    QDateTime until;
    bool operator==(const MuteEndOption &) const = default;
};

// The end of the shift: 18:00 on t's calendar day when t is before it, else
// 18:00 the next calendar day (a wall-clock time, so a daylight-saving change
// between the two moves nothing). Shared with the shelve sheet.
QDateTime nextSixPm(const QDateTime &t, const QTimeZone &zone = SolvaneFormats::localZone());

// "1 hour", "4 hours", "8 hours", "Until end of shift".
std::vector<MuteEndOption> alarmMuteDurations(const QDateTime &now,
                                              const QTimeZone &zone = SolvaneFormats::localZone());

// The snack-bar text of a failed mute or un-mute.
QString muteErrorText(std::exception_ptr failure);

// The words of failed alert writes are the alerts feature's, shared with the overview.
using alerts::alertWriteFailureText;
using alerts::AlertWriteWords;
using alerts::alertWriteWordsFor;

// A mute or un-mute whose outcome its failure left open, told from the
// user's mutes read back.
inline const QString kMuteNotDone =
    QStringLiteral("Couldn't update your mute: %1 and nothing changed. Try again.");
inline const QString kMuteMayHave =
    QStringLiteral("%1: your mute may have changed. Check the alarm before trying again.");
inline const QString kMuteDoneAfterAll = QStringLiteral("%1, but your mute is set.");
inline const QString kUnmuteDoneAfterAll = QStringLiteral("%1, but your mute is lifted.");

// The equipment the sheet offers as a scope (its "equipment" label), none
// when absent or empty; the rule target is "alertname", else the alert's name.
std::optional<QString> muteEquipmentOf(const alerts::Alert &alert);
QString muteRuleTargetOf(const alerts::Alert &alert);
MuteRequest muteRequestFor(const alerts::Alert &alert, alerts::AlertMuteScope scope, const QDateTime &until);

// What an un-mute sends, in order: the rule's mute, then the equipment's,
// each only when the user's mutes hold its key.
std::vector<std::pair<alerts::AlertMuteScope, QString>> unmuteTargets(const alerts::Alert &alert,
                                                                      const QSet<QString> &muteKeys);

// The sheet's texts.
inline const QString kMuteSheetTitle = QStringLiteral("Mute for you");
inline const QString kMuteSheetExplanation = QStringLiteral(
    "Silences these alerts on YOUR devices only, for a while. Everyone else is still paged, and "
    "the alarm still shows here.");
inline const QString kMuteDemoRefusal =
    QStringLiteral("This is a shared demo account, so it can't mute alerts. On your own account, this mutes "
                   "the alarm for you.");

// A row of the shelve and mute sheets: the shelve glyph and a label; a tap
// runs the action.
class SheetOptionRow : public SolvaneControl {
    Q_OBJECT
public:
    SheetOptionRow(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
};

// "Just this alarm" or "All <equipment>".
class MuteScopeChip : public SolvaneControl {
    Q_OBJECT
public:
    MuteScopeChip(const QString &label, bool selected, std::function<void()> onTap,
                  QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The chip drawn around the label, centred in the taller tap target.
    QRectF chipBox() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    bool m_selected;
};

// The frame both sheets share: a raised card 4 px inside the sheet, with a
// header (title and explanation), rows and a divider laid out down it.
class SheetCard : public ThemedWidget {
    Q_OBJECT
public:
    explicit SheetCard(QWidget *parent = nullptr);

protected:
    QVBoxLayout *column() const { return m_column; }
    // `key` names the title ("<key>-title") and the explanation ("<key>-explanation").
    void addHeader(const QString &title, const QString &explanation, const QString &key);
    void addDivider();
    // A group of choices down the card, which the arrow keys move through;
    // its rows go into the column returned.
    QVBoxLayout *addChoices(const QString &key);
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *m_column;
};

// The sheet's content. It closes its modal with a MuteRequest.
class AlarmMuteSheet : public SheetCard {
    Q_OBJECT
public:
    // `now` gives the wall clock the options are computed from.
    AlarmMuteSheet(alerts::Alert alert, std::function<QDateTime()> now, QWidget *parent = nullptr);
    alerts::AlertMuteScope scope() const { return m_scope; }
    // The request each option row would close with now.
    std::vector<MuteRequest> offered() const;

private:
    void choose(alerts::AlertMuteScope scope);
    void close(const QDateTime &until);

    alerts::Alert m_alert;
    std::function<QDateTime()> m_now;
    alerts::AlertMuteScope m_scope = alerts::AlertMuteScope::rule;
    MuteScopeChip *m_rule = nullptr;
    MuteScopeChip *m_equipment = nullptr;
};

// The alert row's two actions; they complete when done and never throw.
// Failures show on the snack bar while `context` is shown.
QCoro::Task<> showAlarmMuteSheet(QWidget *context, reactive::Container &container, alerts::Alert alert);
QCoro::Task<> unmuteAlarmForMe(QWidget *context, reactive::Container &container, alerts::Alert alert);

} // namespace vo::alert_screens

Q_DECLARE_METATYPE(vo::alert_screens::MuteRequest)
