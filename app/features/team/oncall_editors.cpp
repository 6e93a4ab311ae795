// The on-call editors: a rotation's settings (or a new rotation), the order
// of its participants, a person's hours on a schedule with the window sheet,
// and a cover. Each sheet keeps its state while open and draws its body anew
// after every change; nothing is sent from here.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_modals.h"
#include "app/features/team/oncall_sheet_parts.h"
#include "app/features/team/oncall_time.h"
#include "lib/async/spawn.h"
#include "lib/time/calendar.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace vo {

using namespace oncall_sheets;

namespace {

// Edits rotations, their order, a person's hours and covers in modal sheets, and returns each
// result as a plain value. A coroutine puts its input into state behind a shared_ptr, and a
// builder draws rows from that state. A tap opens a smaller picker through ask, whose answer is
// written back and followed by a redraw. The confirming button packs the state and closes the
// modal; where a sheet checks its choices, the button has an empty handler until they hold. The
// OnCallSheetRules functions parse, check and word those choices without touching a widget.
constexpr char16_t kEditorAddGlyph = 0xE13D;    // plus
constexpr char16_t kEditorRemoveGlyph = 0xE18E; // trash-2
// Day keys as the hours windows store them, Sunday first. The window sheet pairs them by position
// with its list of full day names and uses this order to sort the chosen days, so the two lists
// must stay aligned.
const QStringList kWeek{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// The key becomes the object name, by which the button can be found. Callers pass an empty
// onPressed for an action that is not available yet.
SolvaneButton *sheetButton(const QString &label, const QString &key, bool primary, std::function<void()> onPressed)
{
    auto *b = new SolvaneButton(label);
    b->setObjectName(key);
    b->setVariant(primary ? SolvaneButtonVariant::primary : SolvaneButtonVariant::secondary);
    b->setOnPressed(std::move(onPressed));
    return b;
}

// Closes the modal without a value, which is how the caller learns that nothing was chosen. The
// guarded pointer turns a press that arrives after the body is gone into no action.
void addCancel(SolvaneModalBody &body, const QString &key)
{
    QPointer<SolvaneModalBody> at(&body);
    body.addAction(sheetButton(QStringLiteral("Cancel"), key + QStringLiteral("-cancel"), false, [at] {
        if (at)
            closeModal(at);
    }));
}

// Asks through `ask` (a coroutine taking the sheet) and applies the answer while the sheet stands.
template <typename T, typename Ask> void ask(LiveSheet *sheet, Ask askFn, std::function<void(T)> then)
{
    // The raw pointer is wrapped before any waiting starts, because the user can close the sheet
    // while a picker is open.
    QPointer<LiveSheet> self(sheet);
    async::spawn(
        [self, askFn, then]() -> QCoro::Task<> {
            // The sheet may already be gone when the coroutine gets to run.
            if (!self)
                co_return;
            const std::optional<T> v = co_await askFn(self.data());
            // Two ways to do nothing: the picker was dismissed, or the sheet closed while it was
            // open. Handlers passed as then can therefore count on an answer and on a living
            // sheet.
            if (v && self)
                then(*v);
        },
        QStringLiteral("on-call sheet"));
}

// A picked instant, with what to tell of a time the clocks skip that day.
struct LocalPick {
    // In UTC, as localInstant returns it. For a skipped time this is the shifted moment, and note
    // tells the user about the shift.
    QDateTime instant;
    std::optional<QString> note;
};

// A date then a time of day in the device's zone, as an instant; none when either is dismissed.
QCoro::Task<std::optional<LocalPick>> pickLocal(QWidget *context, QString help, QDateTime current, QDateTime now,
                                                qint64 daysAhead)
{
    // The device's zone, not the zone of the rotation or schedule being edited. The same zone
    // serves for the picker's limits, the initial values and the final conversion; mixing zones
    // here would move the picked time.
    const QTimeZone zone = SolvaneFormats::localZone();
    const QPointer<QWidget> caller(context);
    // The range opens a day before now, so something that began yesterday can still be entered,
    // and closes daysAhead days after now.
    QDateTime first = now.addSecs(-86'400).toTimeZone(zone);
    QDateTime initial = current.toTimeZone(zone);
    QDateTime last = now.addSecs(daysAhead * 86'400).toTimeZone(zone);
    QString dateHelp = help;
    const std::optional<QDate> day = co_await showSolvaneDatePicker(context, std::move(first), std::move(dateHelp),
                                                                    std::move(initial), std::move(last));
    // The calling widget may have been destroyed while the date picker was open, and the time
    // picker needs it as its context. After the time picker no widget is used, so no second check
    // follows.
    if (!day || !caller)
        co_return std::nullopt;
    const QTime at = current.toTimeZone(zone).time();
    QString timeHelp = help;
    const std::optional<QTime> time =
        co_await showSolvaneTimePicker(caller.data(), std::move(timeHelp), QTime(at.hour(), at.minute()));
    if (!time)
        co_return std::nullopt;
    // Only hours and minutes count. A current time of 14:05:37 is offered as 14:05 and comes back
    // without seconds, even if the user changes nothing.
    const QTime wall(time->hour(), time->minute());
    co_return LocalPick{OnCallSheetRules::localInstant(*day, wall, zone),
                        OnCallSheetRules::skippedTimeNote(*day, wall, zone)};
}

// ---- participants -------------------------------------------------------------

// One member of a rotation being edited.
struct RotaMember {
    // Holds the goalertUserId of the participant; matching, the on-call mark and the returned
    // order all go by it and not by the label.
    QString personId;
    QString label;
    std::optional<bool> reachable; // none: not among the site's people
    std::optional<QString> reachNote;
    // Decides whether a reach note is a warning. It stays true for someone not found among the
    // people, who has no note anyway.
    bool paged = true;

    // Joins a participant to the site's people by id. A match supplies the label and reach details
    // from the people list, so a newer label there wins over the one stored with the rotation.
    static RotaMember of(const RotationParticipant &p, const std::vector<BoardPerson> &people)
    {
        for (const BoardPerson &b : people)
            if (b.goalertUserId == p.goalertUserId)
                return {p.goalertUserId, b.label, b.reachable, personReachNote(b), personPaged(b)};
        // Someone not among the people keeps the rotation's own label and gets no reachability at
        // all, which the editor shows as unknown and not as unreachable.
        return {p.goalertUserId, p.label, std::nullopt, std::nullopt, true};
    }
};
using Members = std::shared_ptr<std::vector<RotaMember>>;

// The card that lists members in order and lets the user add, move and take them out.
QWidget *participantEditor(LiveSheet *sheet, const std::vector<BoardPerson> &people, Members members,
                           std::function<void()> changed, const std::optional<QString> &onCallId)
{
    QList<QWidget *> rows;
    if (members->empty()) {
        // An empty list is drawn as a marked row and not forbidden here; whether it may be saved
        // is up to the sheet that holds this editor.
        SolvaneSettingRow *r = row(QStringLiteral("Nobody yet"), QStringLiteral("rota-nobody"), SolvaneRowKind::readOnly);
        r->setSubtitle(QStringLiteral("A rotation with nobody in it pages nobody."));
        r->setAttention(true);
        rows << r;
    }
    for (size_t i = 0; i < members->size(); ++i) {
        const RotaMember &m = (*members)[i];
        SolvaneSettingRow *r = row(QString::number(i + 1) + QStringLiteral(". ") + m.label,
                                   QStringLiteral("rota-member-%1").arg(i), SolvaneRowKind::action);
        // Compares ids, so the mark follows the person when the order changes, and no row has it
        // when the active person has been taken out.
        if (onCallId && m.personId == *onCallId)
            r->setValue(QStringLiteral("On call now"));
        if (m.reachNote) {
            // A demo account is quiet by design; anyone else is a hole.
            r->setSubtitle(*m.reachNote);
            r->setAttention(m.paged);
        } else if (!m.reachable) {
            // reachable is an optional, so the test above asks whether anything is known. A member
            // known to be unreachable but without a note does not get this text.
            r->setSubtitle(QStringLiteral("Whether they can be reached is unknown"));
        }
        // Copied out because m refers into the vector, and a move or removal can shift or destroy
        // that element before the handler runs.
        const QString label = m.label;
        // The choices are built at the tap from the position: the first row offers no move up, the
        // last no move down, and a single member can only be taken out.
        r->setOnTap([sheet, members, changed, i, label] {
            std::vector<OnCallChoice<QString>> choices;
            if (i > 0)
                choices.push_back({QStringLiteral("Move up"), std::nullopt, QStringLiteral("up")});
            if (i + 1 < members->size())
                choices.push_back({QStringLiteral("Move down"), std::nullopt, QStringLiteral("down")});
            choices.push_back({QStringLiteral("Take out of the rotation"), std::nullopt, QStringLiteral("remove")});
            ask<QString>(
                sheet,
                [choices, label](QWidget *at) { return showOnCallChoice<QString>(at, choices, label); },
                std::function<void(QString)>([members, changed, i](QString what) {
                    // The index was fixed when the row was drawn, while the list is shared and may
                    // have become shorter before the answer arrives.
                    if (i >= members->size())
                        return;
                    // Moves swap neighbours, one place at a time. In A, B, C, moving C up gives A,
                    // C, B. The bounds are tested again here because the list may differ from the
                    // one the choices were made for.
                    if (what == QLatin1String("up") && i > 0)
                        std::swap((*members)[i], (*members)[i - 1]);
                    else if (what == QLatin1String("down") && i + 1 < members->size())
                        std::swap((*members)[i], (*members)[i + 1]);
                    else if (what == QLatin1String("remove"))
                        members->erase(members->begin() + qsizetype(i));
                    changed();
                }));
        });
        rows << r;
    }
    auto *holder = new QWidget();
    holder->setObjectName(QStringLiteral("rota-editor"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(voSpacing(sheet).sm));
    column->addWidget(card(QStringLiteral("IN THE ROTATION"), rows, QStringLiteral("First in the list takes the first turn.")));
    // Offers only people whose id is not yet in the list, judged at the tap, so this button cannot
    // put the same person in twice. New members go to the end and take the last turn.
    auto *add = sheetButton(QStringLiteral("Add someone"), QStringLiteral("rota-add"), false, [sheet, people, members, changed] {
        std::vector<BoardPerson> candidates;
        for (const BoardPerson &p : people)
            if (std::none_of(members->begin(), members->end(),
                             [&](const RotaMember &m) { return m.personId == p.goalertUserId; }))
                candidates.push_back(p);
        ask<BoardPerson>(
            sheet,
            [candidates](QWidget *at) {
                return showOnCallPersonPicker(at, candidates, QStringLiteral("Add to the rotation"));
            },
            std::function<void(BoardPerson)>([members, changed](BoardPerson p) {
                members->push_back({p.goalertUserId, p.label, p.reachable, personReachNote(p), personPaged(p)});
                changed();
            }));
    });
    add->setIcon(kEditorAddGlyph);
    column->addWidget(add, 0, Qt::AlignLeft);
    return holder;
}

// Relies on the unit being a singular word that takes a plain s: with the unit week, 1 gives "1
// week" and 3 gives "3 weeks".
QString lengthText(int length, RotationCadence cadence)
{
    const QString unit = rotationCadenceUnit(cadence);
    return length == 1 ? QStringLiteral("1 ") + unit : QString::number(length) + u' ' + unit + u's';
}

} // namespace

// ---- rotation sheet -------------------------------------------------------------

QCoro::Task<std::optional<RotationSettings>> showRotationEditor(QWidget *context, QDateTime now,
                                                                std::vector<BoardPerson> people,
                                                                std::optional<BoardRotation> current)
{
    struct State {
        QString name;
        // Used for a new rotation, and also for an existing one that comes with an empty time
        // zone.
        QString zone = QStringLiteral("UTC");
        RotationCadence cadence = RotationCadence::weekly;
        int length = 1;
        // An instant in UTC. For an existing rotation without upcoming hand-offs it still holds
        // the default of a day from now, so it must not be shown or trusted without checking the
        // flags below.
        QDateTime handoff;
        std::optional<QString> handoffNote; // the picked time did not exist that day
        // Set only when the user picks a time, and returned with the result, so the caller can
        // tell a deliberate change from a time merely carried along.
        bool handoffChanged = false;
        // True when handoff was taken from the rotation itself and is not the default.
        bool hasNextHandoff = false;
        Members participants = std::make_shared<std::vector<RotaMember>>();
    };
    auto st = std::make_shared<State>();
    const bool isNew = !current;
    // 24 hours from now, replaced below when the edited rotation lists a coming hand-off.
    st->handoff = now.addSecs(86'400).toUTC();
    if (current) {
        st->name = current->name;
        if (!current->timeZone.isEmpty())
            st->zone = current->timeZone;
        // Cadence and turn length are optional in the rotation; where one is missing, the default
        // of weekly or 1 stays.
        if (current->cadence)
            st->cadence = *current->cadence;
        if (current->shiftLength)
            st->length = int(*current->shiftLength);
        if (!current->nextHandoffTimes.empty()) {
            // Takes the first listed time as the next hand-off, so the list is expected to start
            // with the soonest.
            st->handoff = current->nextHandoffTimes.front().toUTC();
            st->hasNextHandoff = true;
        }
        for (const RotationParticipant &p : current->participants)
            st->participants->push_back(RotaMember::of(p, people));
    }
    ModalBuilder real = [st, isNew, now, people](QWidget *parent) -> QWidget * {
        return new LiveSheet(QStringLiteral("rotation-sheet"), parent, [st, isNew, now, people](LiveSheet &self, SolvaneModalBody &body) {
            LiveSheet *sheet = &self;
            const auto redraw = [p = QPointer<LiveSheet>(sheet)] {
                if (p)
                    p->rebuild();
            };
            // A name of spaces counts as empty, matching the trimmed name that is returned.
            // Members are required only for a new rotation; this sheet cannot change them on an
            // existing one, so an empty rotation can still have its settings saved.
            const bool valid = !st->name.trimmed().isEmpty() && (!isNew || !st->participants->empty());
            // Keeps the default time of an existing rotation from passing for a real one: with no
            // listed hand-off the row reads "Not set" until the user picks a time. For a new
            // rotation the default is a true proposal and is shown.
            const bool handoffKnown = st->handoffChanged || isNew || st->hasNextHandoff;
            body.setTitle(isNew ? QStringLiteral("New rotation") : QStringLiteral("Rotation settings"));

            SolvaneSettingRow *name = row(QStringLiteral("Name"), QStringLiteral("rotation-name"), SolvaneRowKind::action);
            name->setValue(st->name.isEmpty() ? QStringLiteral("Choose") : st->name);
            name->setAttention(st->name.isEmpty());
            name->setOnTap([sheet, st, isNew, redraw] {
                const QString initial = st->name;
                ask<QString>(
                    sheet,
                    [isNew, initial](QWidget *at) {
                        return showOnCallTextEntry(at, QStringLiteral("Use this name"), QStringLiteral("Name"),
                                                   isNew ? QStringLiteral("Name the rotation")
                                                         : QStringLiteral("Rename the rotation"),
                                                   initial);
                    },
                    std::function<void(QString)>([st, redraw](QString v) {
                        st->name = v;
                        redraw();
                    }));
            });
            // A new zone changes only this field. The hand-off is an instant and does not move
            // with it, and its picker works in the device's zone.
            SolvaneSettingRow *zone = row(QStringLiteral("Time zone"), QStringLiteral("rotation-zone"), SolvaneRowKind::action);
            zone->setValue(st->zone);
            zone->setOnTap([sheet, st, redraw] {
                const QString z = st->zone;
                ask<QString>(
                    sheet, [z](QWidget *at) { return showOnCallTimeZonePicker(at, z); },
                    std::function<void(QString)>([st, redraw](QString v) {
                        st->zone = v;
                        redraw();
                    }));
            });
            SolvaneSettingRow *cadence =
                row(QStringLiteral("Hands over"), QStringLiteral("rotation-cadence"), SolvaneRowKind::action);
            // Changing the cadence keeps the number of the turn length, so only the unit shown in
            // the next row changes with it.
            cadence->setValue(rotationCadenceLabel(st->cadence));
            cadence->setOnTap([sheet, st, redraw] {
                std::vector<OnCallChoice<RotationCadence>> choices;
                for (RotationCadence c : {RotationCadence::hourly, RotationCadence::daily, RotationCadence::weekly,
                                          RotationCadence::monthly})
                    choices.push_back({rotationCadenceLabel(c),
                                       QStringLiteral("A turn lasts one ") + rotationCadenceUnit(c) +
                                           QStringLiteral(" by default."),
                                       c});
                ask<RotationCadence>(
                    sheet,
                    [choices](QWidget *at) {
                        return showOnCallChoice<RotationCadence>(at, choices,
                                                                 QStringLiteral("How often does it hand over?"));
                    },
                    std::function<void(RotationCadence)>([st, redraw](RotationCadence c) {
                        st->cadence = c;
                        redraw();
                    }));
            });
            SolvaneSettingRow *length =
                row(QStringLiteral("Turn length"), QStringLiteral("rotation-length"), SolvaneRowKind::action);
            length->setValue(lengthText(st->length, st->cadence));
            length->setOnTap([sheet, st, redraw] {
                // Copied so that the number picker can word each choice with the current unit,
                // such as "3" followed by the unit in the plural.
                const RotationCadence c = st->cadence;
                ask<int>(
                    sheet,
                    [c](QWidget *at) {
                        return showOnCallNumber(at, [c](int n) { return lengthText(n, c); });
                    },
                    std::function<void(int)>([st, redraw](int n) {
                        st->length = n;
                        redraw();
                    }));
            });
            SolvaneSettingRow *handoff =
                row(QStringLiteral("First hand-off"), QStringLiteral("rotation-handoff"), SolvaneRowKind::action);
            handoff->setValue(handoffKnown ? formatDayTime(st->handoff, now) : QStringLiteral("Not set"));
            handoff->setAttention(!handoffKnown);
            if (st->handoffNote)
                handoff->setSubtitle(*st->handoffNote);
            handoff->setOnTap([sheet, st, now, redraw] {
                const QDateTime current = st->handoff;
                ask<LocalPick>(
                    sheet,
                    [current, now](QWidget *at) {
                        // Offers dates up to a year ahead, and begins at the time now held, which
                        // is the default if none was known.
                        return pickLocal(at, QStringLiteral("First hand-off"), current, now, 365);
                    },
                    std::function<void(LocalPick)>([st, redraw](LocalPick v) {
                        st->handoff = v.instant.toUTC();
                        st->handoffNote = v.note;
                        // Set even if the same time was picked again: the user has confirmed it,
                        // and the row no longer reads "Not set".
                        st->handoffChanged = true;
                        redraw();
                    }));
            });
            body.addContent(card({}, {name, zone, cadence, length, handoff}));
            body.addGap(gap(&body));
            // Only a new rotation gets the member list. It passes no on-call id, because nobody
            // can be on call in a rotation that does not exist yet.
            if (isNew)
                body.addContent(participantEditor(sheet, people, st->participants, redraw, std::nullopt));
            else
                body.addContent(note(QStringLiteral(
                                         "Who is in the rotation, and in what order, is changed from the rotation "
                                         "itself \u2014 the order decides who is paged right now, so it is never "
                                         "edited by accident alongside a cadence change."),
                                     QStringLiteral("rotation-order-note")));
            addCancel(body, QStringLiteral("rotation"));
            QPointer<SolvaneModalBody> at(&body);
            body.addAction(sheetButton(
                isNew ? QStringLiteral("Create rotation") : QStringLiteral("Save settings"),
                QStringLiteral("rotation-save"), true,
                valid ? std::function<void()>([st, at] {
                    // Built at the press from the shared state. For an existing rotation the
                    // participants go out as they were loaded, and firstHandoffAt may be the
                    // default, so handoffChanged has to be read along with it.
                    RotationSettings out;
                    out.cadence = st->cadence;
                    out.firstHandoffAt = st->handoff;
                    out.handoffChanged = st->handoffChanged;
                    out.name = st->name.trimmed();
                    for (const RotaMember &m : *st->participants)
                        out.participants << m.personId;
                    out.shiftLength = st->length;
                    out.timeZone = st->zone;
                    if (at)
                        closeModal(at, QVariant::fromValue(out));
                })
                      : std::function<void()>()));
        });
    };
    const std::optional<RotationSettings> out = co_await showAdaptiveModal<RotationSettings>(context, std::move(real));
    co_return out;
}

// ---- participants sheet -----------------------------------------------------------

QCoro::Task<std::optional<ParticipantsOrder>> showParticipantsEditor(QWidget *context,
                                                                     std::vector<BoardPerson> people,
                                                                     BoardRotation rotation)
{
    // A working copy shared by the editor, the sentence and the save button. The rotation itself
    // stays as it was, so closing the sheet leaves nothing to undo.
    Members order = std::make_shared<std::vector<RotaMember>>();
    for (const RotationParticipant &p : rotation.participants)
        order->push_back(RotaMember::of(p, people));
    ModalBuilder builder = [order, people, rotation](QWidget *parent) -> QWidget * {
        return new LiveSheet(QStringLiteral("participants-sheet"), parent, [order, people, rotation](LiveSheet &self, SolvaneModalBody &body) {
            const QPointer<LiveSheet> p(&self);
            const auto redraw = [p] {
                if (p)
                    p->rebuild();
            };
            // A reference into the copy of the rotation that the draw function holds; the active
            // person stays the one from when the sheet was opened, whatever happens to the order.
            const std::optional<RotationParticipant> &active = rotation.activeParticipant;
            // Asks whether the active person is still anywhere in the list. Their place does not
            // matter: moving them from first to last still counts as staying.
            const bool stays = active && std::any_of(order->begin(), order->end(), [&](const RotaMember &m) {
                                   return m.personId == active->goalertUserId;
                               });
            body.setTitle(QStringLiteral("Who is in ") + rotation.name);
            body.addContent(participantEditor(&self, people, order, redraw,
                                              active ? std::optional<QString>(active->goalertUserId) : std::nullopt));
            body.addGap(gap(&body));
            QString sentence;
            // Three cases: nobody active, active and still listed, active and taken out. In the
            // last, the sentence names the first member as the one who gets the pager: with A, B,
            // C and B active, removing B names A. An emptied list names nobody.
            if (!active)
                sentence = QStringLiteral("Nobody is on call in this rotation yet.");
            else if (stays)
                sentence = active->label + QStringLiteral(" is on call now and stays on call after this change.");
            else
                sentence = active->label +
                           QStringLiteral(" is on call now and is no longer in the order \u2014 saving hands the pager to ") +
                           (order->empty() ? QStringLiteral("nobody") : order->front().label) +
                           QStringLiteral(". You will be asked to confirm that.");
            // The warning colour is for the last case only, where saving takes the pager from
            // someone.
            body.addContent(note(sentence, QStringLiteral("participants-sentence"),
                                 !active || stays ? &VorantisColors::textSecondary : &VorantisColors::warningText));
            addCancel(body, QStringLiteral("participants"));
            QPointer<SolvaneModalBody> at(&body);
            // Fixed when the button is drawn. That is sound only because each change to the list
            // ends in a redraw, which makes a new button with a new value.
            const std::optional<QString> keep =
                active && stays ? std::optional<QString>(active->goalertUserId) : std::nullopt;
            body.addAction(sheetButton(QStringLiteral("Save the order"), QStringLiteral("participants-save"), true,
                                       [order, keep, at] {
                                           ParticipantsOrder out;
                                           // None when nobody was active or the active person was
                                           // taken out; otherwise the id of the one who must stay
                                           // on call despite the new order. Saving is open for an
                                           // empty list too.
                                           out.keepOnCall = keep;
                                           for (const RotaMember &m : *order)
                                               out.orderedUserIds << m.personId;
                                           if (at)
                                               closeModal(at, QVariant::fromValue(out));
                                       }));
        });
    };
    const std::optional<ParticipantsOrder> out =
        co_await showAdaptiveModal<ParticipantsOrder>(context, std::move(builder));
    co_return out;
}

// ---- hours ----------------------------------------------------------------------------

HoursIntent OnCallSheetRules::_fromRule(const ScheduleRule &rule)
{
    // The times of an all-day rule are left unset and not copied, so an all-day window does not
    // carry hours that could be taken as limits.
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

// Reads hours and minutes split by one colon. "06:00" gives six o'clock and "6:5" gives 06:05; a
// missing text, "06:00:00" and "24:00" give none, because the text must have exactly two parts and
// each must be in range. Callers choose their own fallback.
std::optional<QTime> OnCallSheetRules::_parse(const std::optional<QString> &text)
{
    const QStringList parts = text.value_or(QString()).split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool okH = false, okM = false;
    const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return QTime(h, m);
}

// Always two digits each, so five past six becomes "06:05", and _parse reads it back to the same
// time. Seconds are dropped.
QString OnCallSheetRules::_wire(const QTime &time)
{
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QChar(u'0')).arg(time.minute(), 2, 10, QChar(u'0'));
}

// Refuses a window without days, and one whose start and end share hour and minute, since the
// alerting system takes that as all day. An end before the start is accepted: 22:00 to 06:00
// passes, as a window over midnight. With allDay set the times are not compared.
bool OnCallSheetRules::windowValid(bool allDay, const QTime &start, const QTime &end, const QStringList &days)
{
    const bool same = !allDay && start.hour() == end.hour() && start.minute() == end.minute();
    return !days.isEmpty() && !same;
}

// The missing days are handled first, because the phrase built below would have nothing to list.
// With Monday and Friday from 06:00 to 18:00, the sentence gives the person, the two times, "on"
// with both short day names, and the schedule.
QString OnCallSheetRules::windowPreview(const QString &person, const QString &schedule, bool allDay,
                                        const QTime &start, const QTime &end, const QStringList &days)
{
    if (days.isEmpty())
        return person + QStringLiteral(" would never be on call \u2014 pick at least one day.");
    QStringList names;
    for (const QString &d : days)
        names << weekdayShort(d);
    // Goes by the number of entries, so the days must be distinct; the window sheet passes them
    // from a set.
    const QString phrase = days.size() == 7 ? QStringLiteral("every day") : QStringLiteral("on ") + names.join(QStringLiteral(", "));
    if (allDay)
        return person + QStringLiteral(" is on call all day, ") + phrase + QStringLiteral(", on ") + schedule + u'.';
    return person + QStringLiteral(" is on call from ") + formatRuleClock(_wire(start)) + QStringLiteral(" to ") +
           formatRuleClock(_wire(end)) + QStringLiteral(", ") + phrase + QStringLiteral(", on ") + schedule + u'.';
}

// Covers the whole set of windows, as the closing words say that there are no other times. An
// empty set gets its own sentence, since joining nothing would leave a gap after the colon.
QString OnCallSheetRules::hoursSummary(const QString &person, const QString &schedule,
                                       const std::vector<HoursIntent> &windows)
{
    if (windows.empty())
        return person + QStringLiteral(" would be on call at no time at all. Add a window, or take them off the "
                                       "schedule instead.");
    QStringList texts;
    for (const HoursIntent &w : windows)
        texts << w.describe();
    return person + QStringLiteral(" is on call: ") + texts.join(QStringLiteral(" \u00B7 ")) + QStringLiteral(", on ") +
           schedule + QStringLiteral(", and at no other time.");
}

namespace {

// The window sheet: one window of a person's hours, new or edited.
QCoro::Task<std::optional<HoursIntent>> editWindow(QWidget *context, QString person, QString schedule, QString zone,
                                                   std::optional<HoursIntent> window)
{
    // The edited copy of one window. It begins as a new window: all day, with 06:00 to 18:00 ready
    // for when All day is turned off.
    struct State {
        bool allDay = true;
        QTime start{6, 0};
        QTime end{18, 0};
        QSet<QString> days;
        // The set has no order of its own, so the days are read out along kWeek. Turning on Friday
        // and then Monday gives mon, fri. A key that is not in kWeek is left out.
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
    // All seven days are on to begin with, both for a new window and for an edited one that names
    // no days.
    st->days = QSet<QString>(kWeek.begin(), kWeek.end());
    if (window) {
        st->allDay = window->allDay;
        // An all-day window has no times, and a text may fail to parse; both fall back to the same
        // hours as a new window, so the pickers have a valid start.
        st->start = OnCallSheetRules::_parse(window->startTime).value_or(QTime(6, 0));
        st->end = OnCallSheetRules::_parse(window->endTime).value_or(QTime(18, 0));
        // With no weekdays the full set from above stays. This is where a rule without days opens
        // with every day, and saving then writes all seven; as long as the window is not edited,
        // its empty list is kept.
        if (!window->weekdays.isEmpty())
            st->days = QSet<QString>(window->weekdays.begin(), window->weekdays.end());
    }
    ModalBuilder builder = [st, isNew, person, schedule, zone](QWidget *parent) -> QWidget * {
        return new LiveSheet(QStringLiteral("window-sheet"), parent, [st, isNew, person, schedule, zone](LiveSheet &self, SolvaneModalBody &body) {
            const QPointer<LiveSheet> p(&self);
            const auto redraw = [p] {
                if (p)
                    p->rebuild();
            };
            const QStringList days = st->ordered();
            // The same comparison as in windowValid, kept apart to choose the extra explanation:
            // an invalid window may also be one without days, for which that text would be wrong.
            const bool same = !st->allDay && st->start.hour() == st->end.hour() && st->start.minute() == st->end.minute();
            const bool valid = OnCallSheetRules::windowValid(st->allDay, st->start, st->end, days);
            body.setTitle(isNew ? QStringLiteral("Add a window for ") + person
                                : QStringLiteral("Edit ") + person + QStringLiteral("\u2019s window"));
            auto *allDay = new SolvaneSwitchRow(QStringLiteral("All day"), st->allDay);
            allDay->setObjectName(QStringLiteral("window-all-day"));
            allDay->setSubtitle(QStringLiteral("On call around the clock, on the days below."));
            // The hours are not cleared, so turning All day on and off again brings back the times
            // picked earlier.
            allDay->setOnChanged([st, redraw](bool on) {
                st->allDay = on;
                redraw();
            });
            QList<QWidget *> first{allDay};
            if (!st->allDay) {
                // Captures by reference because it is called only while the body is being drawn.
                // The tap handler inside outlives this call and so takes copies.
                const auto pickRow = [&](const QString &label, const QString &key, bool isStart) {
                    SolvaneSettingRow *r = row(label, key, SolvaneRowKind::action);
                    r->setValue(formatRuleClock(OnCallSheetRules::_wire(isStart ? st->start : st->end)));
                    LiveSheet *sheet = &self;
                    // isStart decides both which time is offered and which one the answer
                    // replaces; the answer is cut to whole minutes, the precision that _wire
                    // writes.
                    r->setOnTap([sheet, st, isStart, label, redraw] {
                        const QTime initial = isStart ? st->start : st->end;
                        ask<QTime>(
                            sheet, [label, initial](QWidget *at) { return showSolvaneTimePicker(at, label, initial); },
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
            // Same order as kWeek, since one index reads the label here and the key there.
            static const char *const names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                                 "Saturday"};
            QList<QWidget *> dayRows;
            for (int i = 0; i < 7; ++i) {
                const QString key = kWeek[i];
                auto *d = new SolvaneSwitchRow(QString::fromLatin1(names[i]), st->days.contains(key));
                d->setObjectName(QStringLiteral("window-day-") + key);
                // The key is copied into the handler, as the loop's own variable ends with each
                // turn. Turning off the last day is allowed; the preview then warns and the save
                // button loses its handler.
                d->setOnChanged([st, key, redraw](bool on) {
                    if (on)
                        st->days.insert(key);
                    else
                        st->days.remove(key);
                    redraw();
                });
                dayRows << d;
            }
            body.addContent(card(QStringLiteral("DAYS"), dayRows, QStringLiteral("Turn on each day they are on call.")));
            body.addGap(gap(&body));
            body.addContent(note(OnCallSheetRules::windowPreview(person, schedule, st->allDay, st->start, st->end, days),
                                 QStringLiteral("window-preview"),
                                 valid ? &VorantisColors::textSecondary : &VorantisColors::warningText));
            // The preview alone would read as a normal window from a time to the same time, so
            // this says why saving is held back.
            if (same) {
                body.addGap(int(voSpacing(&body).sm));
                body.addContent(note(QStringLiteral("A start and an end at the same time means ALL DAY in the alerting "
                                                    "system, not zero. Turn All day on if that is what you meant."),
                                     QStringLiteral("window-same"), &VorantisColors::warningText));
            }
            body.addGap(int(voSpacing(&body).sm));
            body.addContent(note(zoneNote(zone), QStringLiteral("window-zone"), &VorantisColors::textTertiary));
            addCancel(body, QStringLiteral("window"));
            QPointer<SolvaneModalBody> at(&body);
            body.addAction(sheetButton(isNew ? QStringLiteral("Add window") : QStringLiteral("Save window"),
                                       QStringLiteral("window-save"), true,
                                       valid ? std::function<void()>([st, at] {
                                           // Read from the state at the press. The handler is
                                           // attached only when the last draw found the window
                                           // valid, and each switch and picker here redraws after
                                           // a change.
                                           HoursIntent w;
                                           w.allDay = st->allDay;
                                           // All-day windows go out without times, the same shape
                                           // _fromRule gives them, so edited and untouched windows
                                           // look alike.
                                           if (!st->allDay) {
                                               w.startTime = OnCallSheetRules::_wire(st->start);
                                               w.endTime = OnCallSheetRules::_wire(st->end);
                                           }
                                           // Week order again and not the order of tapping, so the
                                           // same days always give the same list.
                                           w.weekdays = st->ordered();
                                           if (at)
                                               closeModal(at, QVariant::fromValue(w));
                                       })
                                             : std::function<void()>()));
        });
    };
    const std::optional<HoursIntent> out = co_await showAdaptiveModal<HoursIntent>(context, std::move(builder));
    co_return out;
}

} // namespace

// Edits a person's whole set of windows on one schedule. Each rule becomes a window in a shared
// working copy, the window sheet adds or replaces single entries, and saving returns all of them,
// the untouched ones included. The caller can thus take the answer as the full new set.
QCoro::Task<std::optional<HoursSet>> showHoursEditor(QWidget *context, QString person, QString schedule,
                                                     QString timeZone, std::vector<ScheduleRule> rules)
{
    auto windows = std::make_shared<std::vector<HoursIntent>>();
    for (const ScheduleRule &r : rules)
        windows->push_back(OnCallSheetRules::_fromRule(r));
    // Taken from the rules at opening and only used to choose the card's explanation; adding or
    // removing windows later does not change it.
    const bool several = rules.size() >= 2;
    ModalBuilder builder = [windows, several, person, schedule, timeZone](QWidget *parent) -> QWidget * {
        return new LiveSheet(QStringLiteral("hours-sheet"), parent, [=](LiveSheet &self, SolvaneModalBody &body) {
            const QPointer<LiveSheet> p(&self);
            const auto redraw = [p] {
                if (p)
                    p->rebuild();
            };
            LiveSheet *sheet = &self;
            // One path for both jobs: an index edits that window, none adds a new one. It is
            // copied into each row's handler, together with the shared list.
            const auto edit = [sheet, windows, person, schedule, timeZone, redraw](std::optional<size_t> index) {
                std::optional<HoursIntent> current;
                // An index past the end leaves current empty, and the window sheet then opens as
                // for a new window.
                if (index && *index < windows->size())
                    current = (*windows)[*index];
                ask<HoursIntent>(
                    sheet,
                    [person, schedule, timeZone, current](QWidget *at) {
                        return editWindow(at, person, schedule, timeZone, current);
                    },
                    std::function<void(HoursIntent)>([windows, index, redraw](HoursIntent w) {
                        // Checked again, since time has passed while the window sheet was open. If
                        // the entry is gone the answer is appended, so the user's work is not
                        // lost.
                        if (index && *index < windows->size())
                            (*windows)[*index] = w;
                        else
                            windows->push_back(w);
                        redraw();
                    }));
            };
            body.setTitle(QStringLiteral("When is ") + person + QStringLiteral(" on call?"));
            QList<QWidget *> rows;
            for (size_t i = 0; i < windows->size(); ++i) {
                SolvaneSettingRow *r =
                    row((*windows)[i].describe(), QStringLiteral("hours-window-%1").arg(i), SolvaneRowKind::action);
                r->setValue(QStringLiteral("Edit"));
                r->setOnTap([edit, i] { edit(i); });
                rows << r;
            }
            SolvaneSettingRow *add = row(QStringLiteral("Add a window"), QStringLiteral("hours-add"), SolvaneRowKind::action);
            add->setLeadingGlyph(kEditorAddGlyph);
            add->setOnTap([edit] { edit(std::nullopt); });
            rows << add;
            body.addContent(card(QStringLiteral("ON CALL"), rows,
                                 several ? QStringLiteral("Every window ") + person + QStringLiteral(" keeps on ") +
                                               schedule + QStringLiteral(". Editing one leaves the others alone.")
                                         : QStringLiteral("A person can be on call for more than one window \u2014 "
                                                          "weeknights and weekend days, say."),
                                 QStringLiteral("hours-card")));
            // Removal is offered from two windows up, so the last one cannot be removed here. The
            // list can therefore be empty only when the sheet was opened without rules.
            if (windows->size() >= 2) {
                body.addGap(gap(&body));
                QList<QWidget *> removes;
                for (size_t i = 0; i < windows->size(); ++i) {
                    SolvaneSettingRow *r = row((*windows)[i].describe(), QStringLiteral("hours-remove-%1").arg(i),
                                               SolvaneRowKind::action);
                    r->setLeadingGlyph(kEditorRemoveGlyph);
                    r->setOnTap([windows, i, redraw] {
                        // Erasing shifts the later windows down by one while the rows keep their
                        // old indexes; the redraw that follows gives them new ones.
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
            // Describes the set as it would be saved, after every edit, and in the warning colour
            // when it leaves the person without any hours.
            body.addContent(note(OnCallSheetRules::hoursSummary(person, schedule, *windows), QStringLiteral("hours-summary"),
                                 windows->empty() ? &VorantisColors::warningText : &VorantisColors::textSecondary));
            body.addGap(int(voSpacing(&body).sm));
            body.addContent(note(zoneNote(timeZone), QStringLiteral("hours-zone"), &VorantisColors::textTertiary));
            addCancel(body, QStringLiteral("hours"));
            QPointer<SolvaneModalBody> at(&body);
            // An empty set gets no handler and so cannot be saved from here, in line with the
            // summary, which points to taking the person off the schedule instead.
            body.addAction(sheetButton(QStringLiteral("Save hours"), QStringLiteral("hours-save"), true,
                                       windows->empty() ? std::function<void()>() : [windows, at] {
                                           // The list is copied at the press, so the result no
                                           // longer depends on the sheet's shared state.
                                           if (at)
                                               closeModal(at, QVariant::fromValue(HoursSet{*windows}));
                                       }));
        });
    };
    const std::optional<HoursSet> out = co_await showAdaptiveModal<HoursSet>(context, std::move(builder));
    co_return out;
}

// ---- cover ------------------------------------------------------------------------------

QDateTime OnCallSheetRules::localInstant(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    // Inside the hour the clocks skip the minutes are kept, run on past the
    // change, as calendars read such a time.
    return caltime::atWallClock(date, time, zone).toUTC();
}

// Tells the user when a time does not occur on a date because the clocks go forward over it. It
// asks the calendar helper for the instant and checks whether the zone shows the same date and
// time for it. For a jump from 01:00 to 02:00, 01:15 turns into 02:15 and gets a sentence; 02:15
// itself comes back unchanged and gets none.
std::optional<QString> OnCallSheetRules::skippedTimeNote(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    const QDateTime at = caltime::atWallClock(date, time, zone);
    const QDateTime shown = at.toTimeZone(zone);
    // The date is compared as well, because a jump close to midnight can push the time into the
    // next day.
    if (shown.date() == date && shown.time() == time)
        return std::nullopt;
    // Finds the jump that caused the shift. The search excludes the moment it is given, and 01:00
    // in a gap that starts at 01:00 falls exactly on the jump, hence one second later.
    const QTimeZone::OffsetData change = zone.previousTransition(at.addSecs(1));
    QString how;
    // Without transition data for the zone, the sentence simply leaves out the part on when and
    // how far the clocks move.
    if (change.atUtc.isValid()) {
        const QDateTime before = change.atUtc.addSecs(-1).toTimeZone(zone);
        // Offsets are in seconds: from 0 to 3600 gives 60 minutes, worded as an hour. Other sizes,
        // such as a shift of 30 minutes, go through describeMinutes.
        const int skipped = (change.offsetFromUtc - zone.offsetFromUtc(change.atUtc.addSecs(-1))) / 60;
        // before is the last second on the old offset, 00:59:59 for a jump at 01:00, so one more
        // second gives the wall time of the jump as the old clock would have shown it.
        const QTime from = before.time().addSecs(1);
        how = QStringLiteral(", when the clocks go forward ") +
              (skipped == 60 ? QStringLiteral("an hour") : describeMinutes(skipped)) + QStringLiteral(" at ") +
              SolvaneFormats::wallClockFields(from);
    }
    return SolvaneFormats::wallClockFields(time) + QStringLiteral(" does not exist on ") + weekdayShortOf(date) +
           u' ' + SolvaneFormats::dayMonth(date) + how + QStringLiteral(": it will be ") +
           SolvaneFormats::wallClockFields(shown.time()) + u'.';
}

// The ready-made windows, all starting at now. They depend only on the arguments, so the same now
// and zone give the same instants on each draw, which lets the sheet find the chosen preset by
// comparing times.
std::vector<OnCallSheetRules::Preset> OnCallSheetRules::_windows(const QDateTime &now, const QTimeZone &zone)
{
    // Six in the morning on today's date in the given zone. It may be past or still to come; it
    // only serves as the base for the two ends below.
    const QDateTime sixToday = caltime::atWallClock(caltime::localDate(now, zone), QTime(6, 0), zone);
    // At 03:00 this is still six on the next date, 27 hours on, and not the six o'clock three
    // hours away. The step is a fixed 24 hours, so a clock change in between shifts the hour, and
    // the label built from it shows the shifted one.
    const QDateTime tomorrow = sixToday.addSecs(86'400).toUTC();
    const int weekday = caltime::localDate(now, zone).dayOfWeek(); // Monday 1 … Sunday 7
    // Friday (5) adds 3 days and Sunday (7) adds 1, which equals tomorrow's end. On a Monday it
    // adds 7 and so reaches the Monday after.
    const QDateTime monday = sixToday.addSecs(qint64(8 - weekday) * 86'400).toUTC();
    return {
        {QStringLiteral("For 4 hours"), now, now.addSecs(4 * 3600)},
        {QStringLiteral("For 8 hours"), now, now.addSecs(8 * 3600)},
        {QStringLiteral("For 12 hours"), now, now.addSecs(12 * 3600)},
        {QStringLiteral("Until ") + SolvaneFormats::wallClockFields(tomorrow.toTimeZone(zone)), now, tomorrow},
        {QStringLiteral("Until Monday morning"), now, monday},
    };
}

// Which people must be chosen follows from the kind: each kind but off needs someone to take the
// pages, each kind but add needs someone to come off. On top of that the end must be later than
// the start and than now. With now at 12:00, a window from 10:00 to 13:00 passes and one from
// 10:00 to 11:30 does not.
bool OnCallSheetRules::coverValid(CoverIntent intent, bool hasOn, bool hasOff, const QDateTime &start,
                                  const QDateTime &end, const QDateTime &now)
{
    const bool needsOn = intent != CoverIntent::off;
    const bool needsOff = intent != CoverIntent::add;
    return (!needsOn || hasOn) && (!needsOff || hasOff) && end > start && end > now;
}

// Both labels may be empty, as the sheet shows this sentence from the first draw on. Only the
// labels the kind needs appear in it, so someone still held from another kind is not mentioned.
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
    // Leaves the switch for the return at the end, so the function also returns a sentence on the
    // path after the switch.
    case CoverIntent::add:
        break;
    }
    return w + QStringLiteral(", pages for ") + schedule + QStringLiteral(" also go to ") + on + u'.';
}

// The answer is a CoverRequest, or none when the sheet is closed without booking. The arguments
// are taken by value because the coroutine goes on using them after its first wait, when the
// caller's own objects may be gone.
QCoro::Task<std::optional<CoverRequest>> showCoverSheet(QWidget *context, std::optional<BoardPerson> comingOff,
                                                        QDateTime now, std::vector<BoardPerson> people,
                                                        BoardSchedule schedule)
{
    struct State {
        CoverIntent intent = CoverIntent::add;
        // Not cleared when the kind changes, so each use below first asks whether the kind needs
        // this person.
        std::optional<BoardPerson> off;
        std::optional<BoardPerson> on;
        QDateTime start;
        QDateTime end;
        std::optional<QString> startNote, endNote; // a picked time the clocks skipped
    };
    auto st = std::make_shared<State>();
    // A named person coming off suggests a swap, which still needs a replacement, so the sheet
    // opens with the booking button inactive in both cases.
    st->intent = comingOff ? CoverIntent::replace : CoverIntent::add;
    st->off = comingOff;
    st->start = now;
    // Equal to the first preset's end, so that row is selected when the sheet opens.
    st->end = now.addSecs(4 * 3600);
    ModalBuilder builder = [st, now, people, schedule](QWidget *parent) -> QWidget * {
        return new LiveSheet(QStringLiteral("cover-sheet"), parent, [=](LiveSheet &self, SolvaneModalBody &body) {
            const QPointer<LiveSheet> p(&self);
            const auto redraw = [p] {
                if (p)
                    p->rebuild();
            };
            LiveSheet *sheet = &self;
            const bool needsOn = st->intent != CoverIntent::off;
            const bool needsOff = st->intent != CoverIntent::add;
            const bool valid =
                OnCallSheetRules::coverValid(st->intent, bool(st->on), bool(st->off), st->start, st->end, now);
            body.setTitle(QStringLiteral("Cover a shift"));

            struct Kind {
                CoverIntent intent;
                const char *label;
                const char *caption;
                const char *key;
            };
            // The keys become the rows' object names, and the order here is the order on screen.
            static const Kind kinds[] = {
                {CoverIntent::replace, "Swap one person for another", "Their pages go to someone else for the window.",
                 "cover-kind-replace"},
                {CoverIntent::off, "Take someone off", "Nobody replaces them for the window.", "cover-kind-off"},
                {CoverIntent::add, "Add an extra person", "Nobody comes off; one more person is paged too.",
                 "cover-kind-add"},
            };
            QList<QWidget *> kindRows;
            for (const Kind &k : kinds) {
                SolvaneSettingRow *r = row(QString::fromUtf8(k.label), QString::fromLatin1(k.key), SolvaneRowKind::select);
                r->setSubtitle(QString::fromUtf8(k.caption));
                r->setSelected(st->intent == k.intent);
                // Copied by value for the handler, which runs long after the loop has moved on.
                // The tap changes only the kind; window and people stay.
                const CoverIntent intent = k.intent;
                r->setOnTap([st, intent, redraw] {
                    st->intent = intent;
                    redraw();
                });
                kindRows << r;
            }
            body.addContent(choiceCard(QStringLiteral("WHAT KIND OF COVER"), kindRows,
                                 QStringLiteral("Choose how this shift is covered.")));
            body.addGap(gap(&body));

            // taking is true when picking who gets the pages and false when picking who leaves. It
            // settles the title, the person to leave out and the slot the answer goes to.
            const auto pickPerson = [sheet, st, people, redraw](bool taking) {
                // A look at the opposite slot: with someone already coming off, that person is not
                // offered as the one to take the pages, and the other way round.
                const std::optional<BoardPerson> &other = taking ? st->off : st->on;
                std::vector<BoardPerson> candidates;
                for (const BoardPerson &b : people)
                    if (!other || b.goalertUserId != other->goalertUserId)
                        candidates.push_back(b);
                const QString title = taking ? QStringLiteral("Who takes the pages?") : QStringLiteral("Who is coming off?");
                ask<BoardPerson>(
                    sheet, [candidates, title](QWidget *at) { return showOnCallPersonPicker(at, candidates, title); },
                    std::function<void(BoardPerson)>([st, taking, redraw](BoardPerson b) {
                        (taking ? st->on : st->off) = b;
                        redraw();
                    }));
            };
            // From here on people means the rows of this card. The list of persons with the same
            // name was already copied into pickPerson above, so this must stay below it.
            QList<QWidget *> people;
            if (needsOff) {
                SolvaneSettingRow *r = row(QStringLiteral("Coming off"), QStringLiteral("cover-off"), SolvaneRowKind::action);
                r->setValue(st->off ? st->off->label : QStringLiteral("Choose"));
                r->setAttention(!st->off);
                r->setOnTap([pickPerson] { pickPerson(false); });
                people << r;
            }
            if (needsOn) {
                SolvaneSettingRow *r =
                    row(QStringLiteral("Taking the pages"), QStringLiteral("cover-on"), SolvaneRowKind::action);
                r->setValue(st->on ? st->on->label : QStringLiteral("Choose"));
                r->setAttention(!st->on);
                // Informs but does not block. A demo account, or someone marked as not paged, is
                // unreachable on purpose and gets a different text from someone whose channels do
                // not work.
                if (st->on && !st->on->reachable)
                    r->setSubtitle(st->on->demoAccount || st->on->notPaged
                                       ? QStringLiteral("Demo account \u2014 not paged by design")
                                       : QStringLiteral("They have no working way to be reached right now."));
                r->setOnTap([pickPerson] { pickPerson(true); });
                people << r;
            }
            body.addContent(card({}, people));
            body.addGap(gap(&body));

            const std::vector<OnCallSheetRules::Preset> presets =
                OnCallSheetRules::_windows(now, SolvaneFormats::localZone());
            // Cleared by any matching preset, even if more than one matches, as the last two do on
            // a Sunday. Only a window that fits none counts as the user's own and shows the rows
            // for start and end.
            bool custom = true;
            QList<QWidget *> when;
            for (size_t i = 0; i < presets.size(); ++i) {
                const OnCallSheetRules::Preset &w = presets[i];
                const bool matches = w.start.toUTC() == st->start.toUTC() && w.end.toUTC() == st->end.toUTC();
                custom = custom && !matches;
                SolvaneSettingRow *r = row(w.label, QStringLiteral("cover-preset-%1").arg(i), SolvaneRowKind::select);
                r->setSubtitle(formatWindow(w.start, w.end, now));
                r->setSelected(matches);
                // Copies for the handler: presets is local to this draw and is gone by the time a
                // row is tapped.
                const QDateTime s = w.start, e = w.end;
                r->setOnTap([st, s, e, redraw] {
                    st->start = s;
                    st->end = e;
                    // Both times now come from a preset, so remarks on skipped times no longer
                    // apply to either.
                    st->startNote.reset();
                    st->endNote.reset();
                    redraw();
                });
                when << r;
            }
            // Serves both ends of the window, with dates up to 180 days ahead. A dismissed picker
            // changes nothing, so a selected preset stays selected.
            const auto pickCustom = [sheet, st, now, redraw](bool isStart) {
                const QDateTime current = isStart ? st->start : st->end;
                const QString help = isStart ? QStringLiteral("Cover starts") : QStringLiteral("Cover ends");
                ask<LocalPick>(
                    sheet, [help, current, now](QWidget *at) { return pickLocal(at, help, current, now, 180); },
                    std::function<void(LocalPick)>([st, isStart, redraw](LocalPick v) {
                        if (isStart) {
                            st->start = v.instant;
                            st->startNote = v.note;
                            // Keeps the window from turning round when the start is moved. With
                            // 09:00 to 13:00, a new start of 13:00 gives an end of 17:00, since
                            // equal times count as well; a new start of 12:00 leaves 13:00 alone.
                            if (st->end <= st->start) {
                                st->end = st->start.addSecs(4 * 3600);
                                st->endNote.reset();
                            }
                        } else {
                            // An end at or before the start is kept as picked. The row is then
                            // marked, and coverValid leaves the booking button without a handler
                            // until one of the times is changed.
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
            // Goes straight to picking a start. Once that differs from now, no preset matches any
            // more, and the next draw shows the rows for both times.
            choose->setOnTap([pickCustom] { pickCustom(true); });
            when << choose;
            if (custom) {
                SolvaneSettingRow *starts = row(QStringLiteral("Starts"), QStringLiteral("cover-starts"), SolvaneRowKind::action);
                starts->setValue(formatDayTime(st->start, now));
                if (st->startNote)
                    starts->setSubtitle(*st->startNote);
                starts->setOnTap([pickCustom] { pickCustom(true); });
                SolvaneSettingRow *ends = row(QStringLiteral("Ends"), QStringLiteral("cover-ends"), SolvaneRowKind::action);
                ends->setValue(formatDayTime(st->end, now));
                if (st->endNote)
                    ends->setSubtitle(*st->endNote);
                ends->setAttention(st->end <= st->start);
                ends->setOnTap([pickCustom] { pickCustom(false); });
                when << starts << ends;
            }
            body.addContent(choiceCard(QStringLiteral("HOW LONG"), when));
            body.addGap(gap(&body));
            body.addContent(note(OnCallSheetRules::coverPreview(st->intent, schedule.name, st->on ? st->on->label : QString(),
                                                                st->off ? st->off->label : QString(), st->start,
                                                                st->end, now),
                                 QStringLiteral("cover-preview")));
            body.addGap(int(voSpacing(&body).sm));
            body.addContent(note(QStringLiteral("A cover expires on its own \u2014 it changes nothing after the window "
                                                "ends. Times are shown in your device\u2019s time zone."),
                                 QStringLiteral("cover-footnote"), &VorantisColors::textTertiary));
            addCancel(body, QStringLiteral("cover"));
            // Guards the close: the body can be gone by the time the handler runs, and the request
            // is then dropped.
            QPointer<SolvaneModalBody> at(&body);
            body.addAction(sheetButton(QStringLiteral("Book the cover"), QStringLiteral("cover-book"), true,
                                       valid ? std::function<void()>([st, at] {
                                           const bool needsOn = st->intent != CoverIntent::off;
                                           const bool needsOff = st->intent != CoverIntent::add;
                                           CoverRequest out;
                                           // The label goes out whenever someone is held, while
                                           // the id below depends on the kind too. A reader of the
                                           // request should therefore go by intent and the ids and
                                           // use labels only as text.
                                           out.addLabel = st->on ? st->on->label : QString();
                                           if (needsOn && st->on)
                                               out.addUserId = st->on->goalertUserId;
                                           out.end = st->end;
                                           out.intent = st->intent;
                                           out.removeLabel = st->off ? st->off->label : QString();
                                           if (needsOff && st->off)
                                               out.removeUserId = st->off->goalertUserId;
                                           out.start = st->start;
                                           if (at)
                                               closeModal(at, QVariant::fromValue(out));
                                       })
                                             : std::function<void()>()));
        });
    };
    const std::optional<CoverRequest> out = co_await showAdaptiveModal<CoverRequest>(context, std::move(builder));
    co_return out;
}

} // namespace vo
