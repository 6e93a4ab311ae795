// The cover sheet: who comes off, who takes the pages and for how long, and
// the rules of times the clocks skip. The sheet keeps its state while open
// and draws its body anew after every change; nothing is sent from here.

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

// Books a temporary change to who is paged on a schedule and hands the booking back to the caller.
// The rule functions work from their arguments: they turn wall-clock picks into instants, offer
// ready-made windows, judge whether the choices are complete and word them as a sentence. The card
// builders and the sheet share one CoverSheetState; a tap writes to it and asks for a redraw,
// which reads it again. The booking button turns that state into a CoverRequest. The now passed in
// stays fixed while the sheet is open, and preset matching depends on that.
QDateTime OnCallSheetRules::localInstant(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    // Inside the hour the clocks skip the minutes are kept, run on past the
    // change, as calendars read such a time.
    return caltime::atWallClock(date, time, zone).toUTC();
}

// Explains a picked time that the zone's clocks jump over, and gives nothing for a time that
// exists. The test is a round trip: the wall clock becomes an instant and is read back, and a
// skipped time comes back different. With clocks going from 02:00 to 03:00, 02:30 comes back as
// 03:30, so the sentence names 02:30 as missing and 03:30 as the time that will hold.
std::optional<QString> OnCallSheetRules::skippedTimeNote(const QDate &date, const QTime &time,
                                                         const QTimeZone &zone)
{
    const QDateTime at = caltime::atWallClock(date, time, zone);
    const QDateTime shown = at.toTimeZone(zone);
    if (shown.date() == date && shown.time() == time)
        return std::nullopt;
    // previousTransition looks strictly before the moment it is given. A pick at the very start of
    // the gap lands on the change itself (02:00 becomes 03:00, the instant of the jump), so
    // without the extra second an older change would be found.
    const QTimeZone::OffsetData change = zone.previousTransition(at.addSecs(1));
    QString how;
    if (change.atUtc.isValid()) {
        // One second before the change the old offset still holds, so a jump at 02:00 reads
        // 01:59:59 here. Adding the second back below gives 02:00, the wall time at which the
        // clocks move.
        const QDateTime before = change.atUtc.addSecs(-1).toTimeZone(zone);
        const int skipped = (change.offsetFromUtc - zone.offsetFromUtc(change.atUtc.addSecs(-1))) / 60;
        const QTime from = before.time().addSecs(1);
        how = QStringLiteral(", when the clocks go forward ") +
              (skipped == 60 ? QStringLiteral("an hour") : describeMinutes(skipped)) +
              QStringLiteral(" at ") + SolvaneFormats::wallClockFields(from);
    }
    return SolvaneFormats::wallClockFields(time) + QStringLiteral(" does not exist on ") +
           weekdayShortOf(date) + u' ' + SolvaneFormats::dayMonth(date) + how +
           QStringLiteral(": it will be ") + SolvaneFormats::wallClockFields(shown.time()) + u'.';
}

std::vector<OnCallSheetRules::Preset> OnCallSheetRules::_windows(const QDateTime &now, const QTimeZone &zone)
{
    const QDateTime sixToday = caltime::atWallClock(caltime::localDate(now, zone), QTime(6, 0), zone);
    // This adds 86,400 seconds, not a calendar day, so over a night when the clocks go forward an
    // hour it lands at 07:00 instead of 06:00. The preset's label is read back from this instant
    // and therefore names the hour that really applies.
    const QDateTime tomorrow = sixToday.addSecs(86'400).toUTC();
    const int weekday = caltime::localDate(now, zone).dayOfWeek(); // Monday 1 … Sunday 7
    // Days to the next Monday: Wednesday (3) gives 5 and Sunday (7) gives 1, the same instant as
    // tomorrow. Monday (1) gives 7, so on a Monday the preset runs to the following week, even
    // before six in the morning.
    const QDateTime monday = sixToday.addSecs(qint64(8 - weekday) * 86'400).toUTC();
    return {
        {QStringLiteral("For 4 hours"), now, now.addSecs(4 * 3600)},
        {QStringLiteral("For 8 hours"), now, now.addSecs(8 * 3600)},
        {QStringLiteral("For 12 hours"), now, now.addSecs(12 * 3600)},
        {QStringLiteral("Until ") + SolvaneFormats::wallClockFields(tomorrow.toTimeZone(zone)), now,
         tomorrow},
        {QStringLiteral("Until Monday morning"), now, monday},
    };
}

// A swap needs both people, taking someone off needs only the one who leaves, and adding needs
// only the one who joins. The end must lie after both the start and now, so a window that began in
// the past is accepted as long as it is still running, while one of zero length is refused.
bool OnCallSheetRules::coverValid(CoverIntent intent, bool hasOn, bool hasOff, const QDateTime &start,
                                  const QDateTime &end, const QDateTime &now)
{
    const bool needsOn = intent != CoverIntent::off;
    const bool needsOff = intent != CoverIntent::add;
    return (!needsOn || hasOn) && (!needsOff || hasOff) && end > start && end > now;
}

QString OnCallSheetRules::coverPreview(CoverIntent intent, const QString &schedule, const QString &onLabel,
                                       const QString &offLabel, const QDateTime &start, const QDateTime &end,
                                       const QDateTime &now)
{
    const QString pick = QStringLiteral("the person you pick");
    const QString on = onLabel.isEmpty() ? pick : onLabel;
    const QString off = offLabel.isEmpty() ? pick : offLabel;
    const QString w = formatWindow(start, end, now);
    switch (intent) {
    case CoverIntent::replace:
        return w + QStringLiteral(", pages for ") + schedule + QStringLiteral(" go to ") + on +
               QStringLiteral(" instead of ") + off + u'.';
    case CoverIntent::off:
        return w + QStringLiteral(", ") + off + QStringLiteral(" gets no pages for ") + schedule +
               QStringLiteral(". Nobody replaces them.");
    case CoverIntent::add:
        break;
    }
    return w + QStringLiteral(", pages for ") + schedule + QStringLiteral(" also go to ") + on + u'.';
}

namespace {

// What the cover sheet holds while it is open.
struct CoverSheetState {
    CoverIntent intent = CoverIntent::add;
    // Both people survive a change of kind. Going from a swap to an extra person and back finds
    // the earlier choice still here, so code that reads these must also look at intent.
    std::optional<BoardPerson> off;
    std::optional<BoardPerson> on;
    QDateTime start;
    QDateTime end;
    std::optional<QString> startNote, endNote; // a picked time the clocks skipped
};
using CoverState = std::shared_ptr<CoverSheetState>;

// Swap, take off or add: one choice.
QWidget *coverKindCard(const CoverState &st, const std::function<void()> &redraw)
{
    struct Kind {
        CoverIntent intent;
        const char *label;
        const char *caption;
        const char *key;
    };
    static const Kind kinds[] = {
        {CoverIntent::replace, "Swap one person for another",
         "Their pages go to someone else for the window.", "cover-kind-replace"},
        {CoverIntent::off, "Take someone off", "Nobody replaces them for the window.", "cover-kind-off"},
        {CoverIntent::add, "Add an extra person", "Nobody comes off; one more person is paged too.",
         "cover-kind-add"},
    };
    QList<QWidget *> kindRows;
    for (const Kind &k : kinds) {
        SolvaneSettingRow *r =
            row(QString::fromUtf8(k.label), QString::fromLatin1(k.key), SolvaneRowKind::select);
        r->setSubtitle(QString::fromUtf8(k.caption));
        r->setSelected(st->intent == k.intent);
        const CoverIntent intent = k.intent;
        r->setOnTap([st, intent, redraw] {
            st->intent = intent;
            redraw();
        });
        kindRows << r;
    }
    return choiceCard(QStringLiteral("WHAT KIND OF COVER"), kindRows,
                      QStringLiteral("Choose how this shift is covered."));
}

// Who comes off and who takes the pages, as the kind of cover needs them.
QWidget *coverPeopleCard(LiveSheet *sheet, const CoverState &st, const std::vector<BoardPerson> &everyone,
                         const std::function<void()> &redraw)
{
    const bool needsOn = st->intent != CoverIntent::off;
    const bool needsOff = st->intent != CoverIntent::add;
    const auto pickPerson = [sheet, st, everyone, redraw](bool taking) {
        // The person held in the other role is left out of the list, so nobody can be picked to
        // replace themselves. The list is built at the tap, from the state as it is then.
        const std::optional<BoardPerson> &other = taking ? st->off : st->on;
        std::vector<BoardPerson> candidates;
        for (const BoardPerson &b : everyone)
            if (!other || b.goalertUserId != other->goalertUserId)
                candidates.push_back(b);
        const QString title =
            taking ? QStringLiteral("Who takes the pages?") : QStringLiteral("Who is coming off?");
        ask<BoardPerson>(
            sheet, [candidates, title](QWidget *at) { return showOnCallPersonPicker(at, candidates, title); },
            std::function<void(BoardPerson)>([st, taking, redraw](BoardPerson b) {
                (taking ? st->on : st->off) = b;
                redraw();
            }));
    };
    QList<QWidget *> rows;
    if (needsOff) {
        SolvaneSettingRow *r =
            row(QStringLiteral("Coming off"), QStringLiteral("cover-off"), SolvaneRowKind::action);
        r->setValue(st->off ? st->off->label : QStringLiteral("Choose"));
        r->setAttention(!st->off);
        r->setOnTap([pickPerson] { pickPerson(false); });
        rows << r;
    }
    if (needsOn) {
        SolvaneSettingRow *r =
            row(QStringLiteral("Taking the pages"), QStringLiteral("cover-on"), SolvaneRowKind::action);
        r->setValue(st->on ? st->on->label : QStringLiteral("Choose"));
        r->setAttention(!st->on);
        // Only a warning: coverValid does not look at reachability, so a cover with such a person
        // can still be booked.
        if (st->on && !st->on->reachable)
            r->setSubtitle(st->on->demoAccount || st->on->notPaged
                               ? QStringLiteral("Demo account \u2014 not paged by design")
                               : QStringLiteral("They have no working way to be reached right now."));
        r->setOnTap([pickPerson] { pickPerson(true); });
        rows << r;
    }
    return card({}, rows);
}

// The window: a preset, or times of the user's choosing.
QWidget *coverWhenCard(LiveSheet *sheet, const CoverState &st, const QDateTime &now,
                       const std::function<void()> &redraw)
{
    const std::vector<OnCallSheetRules::Preset> presets =
        OnCallSheetRules::_windows(now, SolvaneFormats::localZone());
    // Holds until some preset has exactly the state's start and end. The presets are computed
    // again on each draw, yet they match because now does not move; the sheet opens on now plus
    // four hours, which is the first preset.
    bool custom = true;
    QList<QWidget *> when;
    for (size_t i = 0; i < presets.size(); ++i) {
        const OnCallSheetRules::Preset &w = presets[i];
        const bool matches = w.start.toUTC() == st->start.toUTC() && w.end.toUTC() == st->end.toUTC();
        custom = custom && !matches;
        SolvaneSettingRow *r = row(w.label, QStringLiteral("cover-preset-%1").arg(i), SolvaneRowKind::select);
        r->setSubtitle(formatWindow(w.start, w.end, now));
        r->setSelected(matches);
        const QDateTime s = w.start, e = w.end;
        r->setOnTap([st, s, e, redraw] {
            st->start = s;
            st->end = e;
            // The notes belong to hand-picked times. Left in place, they would show up again
            // beside times they do not describe.
            st->startNote.reset();
            st->endNote.reset();
            redraw();
        });
        when << r;
    }
    const auto pickCustom = [sheet, st, now, redraw](bool isStart) {
        const QDateTime current = isStart ? st->start : st->end;
        const QString help = isStart ? QStringLiteral("Cover starts") : QStringLiteral("Cover ends");
        ask<LocalPick>(
            sheet, [help, current, now](QWidget *at) { return pickLocal(at, help, current, now, 180); },
            std::function<void(LocalPick)>([st, isStart, redraw](LocalPick v) {
                if (isStart) {
                    st->start = v.instant;
                    st->startNote = v.note;
                    // A start moved past the end pulls the end along: with 10:00 to 14:00, picking
                    // 15:00 gives 15:00 to 19:00. The end's note goes too, since that end was
                    // computed and not picked. An end set before the start is not corrected; it is
                    // marked and blocks the booking.
                    if (st->end <= st->start) {
                        st->end = st->start.addSecs(4 * 3600);
                        st->endNote.reset();
                    }
                } else {
                    st->end = v.instant;
                    st->endNote = v.note;
                }
                redraw();
            }));
    };
    SolvaneSettingRow *choose =
        row(QStringLiteral("Choose the times"), QStringLiteral("cover-custom"), SolvaneRowKind::select);
    choose->setSelected(custom);
    if (custom)
        choose->setSubtitle(formatWindow(st->start, st->end, now));
    choose->setOnTap([pickCustom] { pickCustom(true); });
    when << choose;
    if (custom) {
        SolvaneSettingRow *starts =
            row(QStringLiteral("Starts"), QStringLiteral("cover-starts"), SolvaneRowKind::action);
        starts->setValue(formatDayTime(st->start, now));
        if (st->startNote)
            starts->setSubtitle(*st->startNote);
        starts->setOnTap([pickCustom] { pickCustom(true); });
        SolvaneSettingRow *ends =
            row(QStringLiteral("Ends"), QStringLiteral("cover-ends"), SolvaneRowKind::action);
        ends->setValue(formatDayTime(st->end, now));
        if (st->endNote)
            ends->setSubtitle(*st->endNote);
        ends->setAttention(st->end <= st->start);
        ends->setOnTap([pickCustom] { pickCustom(false); });
        when << starts << ends;
    }
    return choiceCard(QStringLiteral("HOW LONG"), when);
}

// Ids are filled only for the roles the chosen kind needs, so a person left over from an earlier
// kind is not acted on by id. The labels are copied whenever a person is held, whatever the kind;
// after going from a swap to taking someone off, addLabel may be set while addUserId is not.
CoverRequest coverRequestOf(const CoverSheetState &state)
{
    const CoverSheetState *st = &state;
    const bool needsOn = st->intent != CoverIntent::off;
    const bool needsOff = st->intent != CoverIntent::add;
    CoverRequest out;
    out.addLabel = st->on ? st->on->label : QString();
    if (needsOn && st->on)
        out.addUserId = st->on->goalertUserId;
    out.end = st->end;
    out.intent = st->intent;
    out.removeLabel = st->off ? st->off->label : QString();
    if (needsOff && st->off)
        out.removeUserId = st->off->goalertUserId;
    out.start = st->start;
    return out;
}

} // namespace

// Opens as a swap when the caller names who is coming off, otherwise as an extra person, with a
// window of four hours from now. The state sits behind a shared_ptr because the builder, the row
// handlers and the answers of the pickers all use it at different times.
QCoro::Task<std::optional<CoverRequest>> showCoverSheet(QWidget *context,
                                                        std::optional<BoardPerson> comingOff, QDateTime now,
                                                        std::vector<BoardPerson> people,
                                                        BoardSchedule schedule)
{
    auto st = std::make_shared<CoverSheetState>();
    st->intent = comingOff ? CoverIntent::replace : CoverIntent::add;
    st->off = comingOff;
    st->start = now;
    st->end = now.addSecs(4 * 3600);
    ModalBuilder builder = [st, now, people, schedule](QWidget *parent) -> QWidget * {
        return new LiveSheet(
            QStringLiteral("cover-sheet"), parent, [=](LiveSheet &self, SolvaneModalBody &body) {
                // Handlers can run after the sheet has gone, so the redraw checks a guarded
                // pointer first.
                const QPointer<LiveSheet> p(&self);
                const auto redraw = [p] {
                    if (p)
                        p->rebuild();
                };
                LiveSheet *sheet = &self;
                // Worked out anew on each draw. While it is false the booking button gets an empty
                // handler, so each change to the state has to end in a redraw for the button to
                // follow.
                const bool valid = OnCallSheetRules::coverValid(st->intent, bool(st->on), bool(st->off),
                                                                st->start, st->end, now);
                body.setTitle(QStringLiteral("Cover a shift"));
                body.addContent(coverKindCard(st, redraw));
                body.addGap(gap(&body));
                body.addContent(coverPeopleCard(sheet, st, people, redraw));
                body.addGap(gap(&body));
                body.addContent(coverWhenCard(sheet, st, now, redraw));
                body.addGap(gap(&body));
                body.addContent(note(OnCallSheetRules::coverPreview(
                                         st->intent, schedule.name, st->on ? st->on->label : QString(),
                                         st->off ? st->off->label : QString(), st->start, st->end, now),
                                     QStringLiteral("cover-preview")));
                body.addGap(int(voSpacing(&body).sm));
                body.addContent(note(
                    QStringLiteral("A cover expires on its own \u2014 it changes nothing after the window "
                                   "ends. Times are shown in your device\u2019s time zone."),
                    QStringLiteral("cover-footnote"), &VorantisColors::textTertiary));
                addCancel(body, QStringLiteral("cover"));
                QPointer<SolvaneModalBody> at(&body);
                body.addAction(sheetButton(QStringLiteral("Book the cover"), QStringLiteral("cover-book"),
                                           true,
                                           valid ? std::function<void()>([st, at] {
                                               // Packed at the press from the shared state, not
                                               // from values copied when the button was drawn.
                                               const CoverRequest out = coverRequestOf(*st);
                                               if (at)
                                                   closeModal(at, QVariant::fromValue(out));
                                           })
                                                 : std::function<void()>()));
            });
    };
    const std::optional<CoverRequest> out =
        co_await showAdaptiveModal<CoverRequest>(context, std::move(builder));
    co_return out;
}

} // namespace vo
