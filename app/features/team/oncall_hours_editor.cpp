// The hours editor: a person's hours on a schedule, with the sheet of one
// window. Each sheet keeps its state while open and draws its body anew after
// every change; nothing is sent from here.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_modals.h"
#include "app/features/team/oncall_sheet_parts.h"
#include "app/features/team/oncall_time.h"
#include "lib/time/calendar.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace vo {

using namespace oncall_sheets;

namespace {

// Lets the user edit a person's hours as a list of windows, and gives back the whole list or
// nothing. The outer sheet holds the list in shared state and opens a second sheet on a copy of
// one window; a saved window is put back into the list and the outer sheet is rebuilt. Handlers
// change the shared state first and then ask for a rebuild, so rows, previews and buttons are
// always derived from that state. The rules class holds the conversions and wording, apart from
// the widgets. The day keys run from Sunday, and their order here decides the order of days in a
// saved window.
const QStringList kWeek{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

} // namespace

// Turns a stored rule into an editable window. Times are copied only when the rule is not all day,
// so an all-day window carries none.
HoursIntent OnCallSheetRules::_fromRule(const ScheduleRule &rule)
{
    HoursIntent w;
    w.allDay = rule.allDay;
    if (!rule.allDay) {
        w.startTime = rule.start;
        w.endTime = rule.end;
    }
    // A rule without days stays one: it opens with every day only when the
    // user edits that window (seven days would put the person on call always).
    w.weekdays = rule.weekdays;
    return w;
}

// Reads an hour and a minute split by a colon and gives nothing for other input. "18:30" becomes
// 18:30 and "6:5" becomes 06:05, while "6", "06:00:00" and "24:00" are refused.
std::optional<QTime> OnCallSheetRules::_parse(const std::optional<QString> &text)
{
    // A missing text is treated as an empty one, which splits into a single part and fails the
    // count below.
    const QStringList parts = text.value_or(QString()).split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool okH = false, okM = false;
    const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return QTime(h, m);
}

// The counterpart of _parse: both numbers are padded to two digits, so 6:05 becomes "06:05".
// Seconds are dropped.
QString OnCallSheetRules::_wire(const QTime &time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QChar(u'0'))
        .arg(time.minute(), 2, 10, QChar(u'0'));
}

// A window needs at least one day and, unless it is all day, two different times. An end before
// the start is accepted, so 18:00 to 06:00 is valid.
bool OnCallSheetRules::windowValid(bool allDay, const QTime &start, const QTime &end, const QStringList &days)
{
    // Compares hours and minutes alone, because those are what _wire writes out. Two times that
    // differ only in seconds would be saved as the same text.
    const bool same = !allDay && start.hour() == end.hour() && start.minute() == end.minute();
    return !days.isEmpty() && !same;
}

// Words a single window while it is being edited. Days are named in the order given, and a full
// week of seven becomes "every day".
QString OnCallSheetRules::windowPreview(const QString &person, const QString &schedule, bool allDay,
                                        const QTime &start, const QTime &end, const QStringList &days)
{
    // Checked first, since the sentences below would otherwise name no day at all.
    if (days.isEmpty())
        return person + QStringLiteral(" would never be on call \u2014 pick at least one day.");
    QStringList names;
    for (const QString &d : days)
        names << weekdayShort(d);
    const QString phrase = days.size() == 7 ? QStringLiteral("every day")
                                            : QStringLiteral("on ") + names.join(QStringLiteral(", "));
    if (allDay)
        return person + QStringLiteral(" is on call all day, ") + phrase + QStringLiteral(", on ") +
               schedule + u'.';
    return person + QStringLiteral(" is on call from ") + formatRuleClock(_wire(start)) +
           QStringLiteral(" to ") + formatRuleClock(_wire(end)) + QStringLiteral(", ") + phrase +
           QStringLiteral(", on ") + schedule + u'.';
}

// Words the complete set of hours and closes with "at no other time", so it must be given all
// windows and not just the edited one.
QString OnCallSheetRules::hoursSummary(const QString &person, const QString &schedule,
                                       const std::vector<HoursIntent> &windows)
{
    // An empty list gets its own sentence, which points to taking the person off the schedule as
    // the other way.
    if (windows.empty())
        return person +
               QStringLiteral(" would be on call at no time at all. Add a window, or take them off the "
                              "schedule instead.");
    QStringList texts;
    for (const HoursIntent &w : windows)
        texts << w.describe();
    return person + QStringLiteral(" is on call: ") + texts.join(QStringLiteral(" \u00B7 ")) +
           QStringLiteral(", on ") + schedule + QStringLiteral(", and at no other time.");
}

namespace {

// The window sheet: one window of a person's hours, new or edited.
QCoro::Task<std::optional<HoursIntent>> editWindow(QWidget *context, QString person, QString schedule,
                                                   QString zone, std::optional<HoursIntent> window)
{
    // Lives in a shared pointer outside the sheet, because the body is drawn anew after each
    // change and its widgets cannot hold the values. The defaults are what a new window starts
    // with.
    struct State {
        bool allDay = true;
        QTime start{6, 0};
        QTime end{18, 0};
        QSet<QString> days;
        // A set has no fixed order, so the days are read out along kWeek: a set of fri and mon
        // gives mon, fri. A key that is not in kWeek is left out.
        QStringList ordered() const
        {
            QStringList out;
            for (const QString &d : kWeek)
                if (days.contains(d))
                    out << d;
            return out;
        }
    };
    auto st = std::make_shared<State>();
    const bool isNew = !window;
    // Starts with all seven days on. An edited window replaces them below only if it names days of
    // its own.
    st->days = QSet<QString>(kWeek.begin(), kWeek.end());
    if (window) {
        st->allDay = window->allDay;
        // An all-day window has no times, so the parse gives nothing and 06:00 to 18:00 stand
        // ready for when the user turns All day off.
        st->start = OnCallSheetRules::_parse(window->startTime).value_or(QTime(6, 0));
        st->end = OnCallSheetRules::_parse(window->endTime).value_or(QTime(18, 0));
        if (!window->weekdays.isEmpty())
            st->days = QSet<QString>(window->weekdays.begin(), window->weekdays.end());
    }
    // The builder and the handlers capture everything by value, so none of them relies on this
    // coroutine's locals.
    ModalBuilder builder = [st, isNew, person, schedule, zone](QWidget *parent) -> QWidget * {
        return new LiveSheet(
            QStringLiteral("window-sheet"), parent,
            [st, isNew, person, schedule, zone](LiveSheet &self, SolvaneModalBody &body) {
                // Guards the redraw: a picker can answer after the sheet has closed, and then
                // nothing is rebuilt.
                const QPointer<LiveSheet> p(&self);
                const auto redraw = [p] {
                    if (p)
                        p->rebuild();
                };
                const QStringList days = st->ordered();
                // Worked out again beside the validity test because a window can be invalid for
                // lack of days as well, and the note about equal times must appear only for its
                // own cause.
                const bool same = !st->allDay && st->start.hour() == st->end.hour() &&
                                  st->start.minute() == st->end.minute();
                const bool valid = OnCallSheetRules::windowValid(st->allDay, st->start, st->end, days);
                body.setTitle(isNew ? QStringLiteral("Add a window for ") + person
                                    : QStringLiteral("Edit ") + person + QStringLiteral("\u2019s window"));
                auto *allDay = new SolvaneSwitchRow(QStringLiteral("All day"), st->allDay);
                allDay->setObjectName(QStringLiteral("window-all-day"));
                allDay->setSubtitle(QStringLiteral("On call around the clock, on the days below."));
                allDay->setOnChanged([st, redraw](bool on) {
                    st->allDay = on;
                    redraw();
                });
                QList<QWidget *> first{allDay};
                // The time rows exist only while All day is off. The times stay in the state when
                // it is turned on, so turning it off again brings them back.
                if (!st->allDay) {
                    // This helper captures by reference and is called only during this drawing
                    // pass. The tap handler inside it runs later and so captures by value.
                    const auto pickRow = [&](const QString &label, const QString &key, bool isStart) {
                        SolvaneSettingRow *r = row(label, key, SolvaneRowKind::action);
                        r->setValue(formatRuleClock(OnCallSheetRules::_wire(isStart ? st->start : st->end)));
                        LiveSheet *sheet = &self;
                        r->setOnTap([sheet, st, isStart, label, redraw] {
                            // Read at the moment of the tap, so the picker opens on the present
                            // time of that end.
                            const QTime initial = isStart ? st->start : st->end;
                            ask<QTime>(
                                sheet,
                                [label, initial](QWidget *at) {
                                    return showSolvaneTimePicker(at, label, initial);
                                },
                                std::function<void(QTime)>([st, isStart, redraw](QTime t) {
                                    (isStart ? st->start : st->end) = QTime(t.hour(), t.minute());
                                    redraw();
                                }));
                        });
                        return r;
                    };
                    first << pickRow(QStringLiteral("On call from"), QStringLiteral("window-from"), true)
                          << pickRow(QStringLiteral("On call until"), QStringLiteral("window-until"), false);
                }
                body.addContent(card({}, first));
                body.addGap(gap(&body));
                // The names must stay in the same order as kWeek, since the loop below uses one
                // index for both.
                static const char *const names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};
                QList<QWidget *> dayRows;
                for (int i = 0; i < 7; ++i) {
                    const QString key = kWeek[i];
                    auto *d = new SolvaneSwitchRow(QString::fromLatin1(names[i]), st->days.contains(key));
                    d->setObjectName(QStringLiteral("window-day-") + key);
                    // The last day can be switched off too. The window then counts as invalid, and
                    // the preview says that the person would never be on call.
                    d->setOnChanged([st, key, redraw](bool on) {
                        if (on)
                            st->days.insert(key);
                        else
                            st->days.remove(key);
                        redraw();
                    });
                    dayRows << d;
                }
                body.addContent(card(QStringLiteral("DAYS"), dayRows,
                                     QStringLiteral("Turn on each day they are on call.")));
                body.addGap(gap(&body));
                // Shown for valid and invalid windows alike; the colour changes to the warning one
                // when the window cannot be saved.
                body.addContent(note(
                    OnCallSheetRules::windowPreview(person, schedule, st->allDay, st->start, st->end, days),
                    QStringLiteral("window-preview"),
                    valid ? &VorantisColors::textSecondary : &VorantisColors::warningText));
                if (same) {
                    body.addGap(int(voSpacing(&body).sm));
                    body.addContent(note(
                        QStringLiteral("A start and an end at the same time means ALL DAY in the alerting "
                                       "system, not zero. Turn All day on if that is what you meant."),
                        QStringLiteral("window-same"), &VorantisColors::warningText));
                }
                body.addGap(int(voSpacing(&body).sm));
                body.addContent(
                    note(zoneNote(zone), QStringLiteral("window-zone"), &VorantisColors::textTertiary));
                addCancel(body, QStringLiteral("window"));
                QPointer<SolvaneModalBody> at(&body);
                // An invalid window leaves the button without a handler, so the sheet cannot be
                // closed with a window that fails windowValid. The result is built from the state
                // at the time of the press.
                body.addAction(
                    sheetButton(isNew ? QStringLiteral("Add window") : QStringLiteral("Save window"),
                                QStringLiteral("window-save"), true,
                                valid ? std::function<void()>([st, at] {
                                    HoursIntent w;
                                    w.allDay = st->allDay;
                                    // Times go along only for a window that is not all day, the
                                    // same form that _fromRule produces.
                                    if (!st->allDay) {
                                        w.startTime = OnCallSheetRules::_wire(st->start);
                                        w.endTime = OnCallSheetRules::_wire(st->end);
                                    }
                                    w.weekdays = st->ordered();
                                    if (at)
                                        closeModal(at, QVariant::fromValue(w));
                                })
                                      : std::function<void()>()));
            });
    };
    // Holds a window if the sheet was closed with one, and is empty otherwise.
    const std::optional<HoursIntent> out =
        co_await showAdaptiveModal<HoursIntent>(context, std::move(builder));
    co_return out;
}

} // namespace

// Works on converted copies of the rules, so the caller's hours change only if it acts on the
// returned set. An empty result means that there is nothing to save.
QCoro::Task<std::optional<HoursSet>> showHoursEditor(QWidget *context, QString person, QString schedule,
                                                     QString timeZone, std::vector<ScheduleRule> rules)
{
    auto windows = std::make_shared<std::vector<HoursIntent>>();
    for (const ScheduleRule &r : rules)
        windows->push_back(OnCallSheetRules::_fromRule(r));
    // Taken from the rules at opening, not from the live list, so the footnote of the card keeps
    // its wording while windows are added or removed.
    const bool several = rules.size() >= 2;
    ModalBuilder builder = [windows, several, person, schedule, timeZone](QWidget *parent) -> QWidget * {
        return new LiveSheet(
            QStringLiteral("hours-sheet"), parent, [=](LiveSheet &self, SolvaneModalBody &body) {
                const QPointer<LiveSheet> p(&self);
                const auto redraw = [p] {
                    if (p)
                        p->rebuild();
                };
                LiveSheet *sheet = &self;
                // Opens the window sheet for a position in the list, or for a new window when
                // there is no index.
                const auto edit = [sheet, windows, person, schedule, timeZone,
                                   redraw](std::optional<size_t> index) {
                    // The window is copied, so leaving the inner sheet without saving does not
                    // touch the list. An index past the end is treated like a new window.
                    std::optional<HoursIntent> current;
                    if (index && *index < windows->size())
                        current = (*windows)[*index];
                    ask<HoursIntent>(
                        sheet,
                        [person, schedule, timeZone, current](QWidget *at) {
                            return editWindow(at, person, schedule, timeZone, current);
                        },
                        std::function<void(HoursIntent)>([windows, index, redraw](HoursIntent w) {
                            if (index && *index < windows->size())
                                (*windows)[*index] = w;
                            else
                                windows->push_back(w);
                            // Positions and texts may both have changed, so the rows and the index
                            // each one carries are made again.
                            redraw();
                        }));
                };
                body.setTitle(QStringLiteral("When is ") + person + QStringLiteral(" on call?"));
                QList<QWidget *> rows;
                for (size_t i = 0; i < windows->size(); ++i) {
                    SolvaneSettingRow *r =
                        row((*windows)[i].describe(), QStringLiteral("hours-window-%1").arg(i),
                            SolvaneRowKind::action);
                    r->setValue(QStringLiteral("Edit"));
                    // The row keeps its position and not the window itself. That is correct only
                    // because the sheet is redrawn after each change to the list.
                    r->setOnTap([edit, i] { edit(i); });
                    rows << r;
                }
                SolvaneSettingRow *add =
                    row(QStringLiteral("Add a window"), QStringLiteral("hours-add"), SolvaneRowKind::action);
                add->setLeadingGlyph(kEditorAddGlyph);
                add->setOnTap([edit] { edit(std::nullopt); });
                rows << add;
                body.addContent(
                    card(QStringLiteral("ON CALL"), rows,
                         several ? QStringLiteral("Every window ") + person + QStringLiteral(" keeps on ") +
                                       schedule + QStringLiteral(". Editing one leaves the others alone.")
                                 : QStringLiteral("A person can be on call for more than one window \u2014 "
                                                  "weeknights and weekend days, say."),
                         QStringLiteral("hours-card")));
                // With a single window there are no remove rows, so the last one cannot be taken
                // away here. Going from two windows to one makes this card disappear on the
                // redraw.
                if (windows->size() >= 2) {
                    body.addGap(gap(&body));
                    QList<QWidget *> removes;
                    for (size_t i = 0; i < windows->size(); ++i) {
                        SolvaneSettingRow *r =
                            row((*windows)[i].describe(), QStringLiteral("hours-remove-%1").arg(i),
                                SolvaneRowKind::action);
                        r->setLeadingGlyph(kEditorRemoveGlyph);
                        r->setOnTap([windows, i, redraw] {
                            // The position is checked at the time of the tap, since erasing past
                            // the end would be undefined behaviour. After an erase the later
                            // windows move up by one, which the redraw carries over to the rows.
                            if (i < windows->size())
                                windows->erase(windows->begin() + qsizetype(i));
                            redraw();
                        });
                        removes << r;
                    }
                    body.addContent(card(QStringLiteral("REMOVE A WINDOW"), removes,
                                         QStringLiteral("Removing one leaves every other window untouched."),
                                         QStringLiteral("hours-remove")));
                }
                body.addGap(gap(&body));
                // Drawn from the live list, so it shows what Save would return. The list is empty
                // when the person came without rules and none has been added, and the text then
                // takes the warning colour.
                body.addContent(
                    note(OnCallSheetRules::hoursSummary(person, schedule, *windows),
                         QStringLiteral("hours-summary"),
                         windows->empty() ? &VorantisColors::warningText : &VorantisColors::textSecondary));
                body.addGap(int(voSpacing(&body).sm));
                body.addContent(
                    note(zoneNote(timeZone), QStringLiteral("hours-zone"), &VorantisColors::textTertiary));
                addCancel(body, QStringLiteral("hours"));
                // Watches the body so that the save handler closes the sheet only while it still
                // exists.
                QPointer<SolvaneModalBody> at(&body);
                // Without windows the button gets an empty handler, so an empty set is never
                // returned. Otherwise the list is copied into the result when the button is
                // pressed, with all edits made up to then.
                body.addAction(sheetButton(
                    QStringLiteral("Save hours"), QStringLiteral("hours-save"), true,
                    windows->empty() ? std::function<void()>() : [windows, at] {
                        if (at)
                            closeModal(at, QVariant::fromValue(HoursSet{*windows}));
                    }));
            });
    };
    const std::optional<HoursSet> out = co_await showAdaptiveModal<HoursSet>(context, std::move(builder));
    co_return out;
}

} // namespace vo
