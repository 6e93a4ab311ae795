// The rotation editors: a rotation's settings (or a new rotation) and the
// order of its participants. Each sheet keeps its state while open and draws
// its body anew after every change; nothing is sent from here.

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

// ---- participants -------------------------------------------------------------

// One member of a rotation being edited.
struct RotaMember {
    // Holds the goalertUserId, the key used to match people, to mark who is on call and to fill
    // the ids both sheets return.
    QString personId;
    QString label;
    std::optional<bool> reachable; // none: not among the site's people
    std::optional<QString> reachNote;
    // Decides whether a reach note is drawn as needing attention, so it has no effect on a member
    // without a note.
    bool paged = true;

    // Looks the participant up by goalertUserId and prefers the label from people over the one
    // stored in the rotation. With no match the rotation's own label is kept and reachable stays
    // none, which the row shows as unknown rather than unreachable.
    static RotaMember of(const RotationParticipant &p, const std::vector<BoardPerson> &people)
    {
        for (const BoardPerson &b : people)
            if (b.goalertUserId == p.goalertUserId)
                return {p.goalertUserId, b.label, b.reachable, personReachNote(b), personPaged(b)};
        return {p.goalertUserId, p.label, std::nullopt, std::nullopt, true};
    }
};
using RotaMembers = std::shared_ptr<std::vector<RotaMember>>;

// The card that lists members in order and lets the user add, move and take them out.
QWidget *participantEditor(LiveSheet *sheet, const std::vector<BoardPerson> &people, RotaMembers members,
                           std::function<void()> changed, const std::optional<QString> &onCallId)
{
    QList<QWidget *> rows;
    // An empty rotation gets a read-only placeholder row, so the card still says what having
    // nobody means.
    if (members->empty()) {
        SolvaneSettingRow *r =
            row(QStringLiteral("Nobody yet"), QStringLiteral("rota-nobody"), SolvaneRowKind::readOnly);
        r->setSubtitle(QStringLiteral("A rotation with nobody in it pages nobody."));
        r->setAttention(true);
        rows << r;
    }
    // The position i names the row and is captured by its tap handler. It stays correct because
    // each edit calls changed, and the callbacks passed in rebuild the sheet and so draw the rows
    // afresh.
    for (size_t i = 0; i < members->size(); ++i) {
        const RotaMember &m = (*members)[i];
        SolvaneSettingRow *r = row(QString::number(i + 1) + QStringLiteral(". ") + m.label,
                                   QStringLiteral("rota-member-%1").arg(i), SolvaneRowKind::action);
        if (onCallId && m.personId == *onCallId)
            r->setValue(QStringLiteral("On call now"));
        // A reach note takes precedence over the unknown text, so a row shows at most one of them
        // as its subtitle.
        if (m.reachNote) {
            // A demo account is quiet by design; anyone else is a hole.
            r->setSubtitle(*m.reachNote);
            r->setAttention(m.paged);
        } else if (!m.reachable) {
            // The test above asks whether the optional holds a value, not what the value is: a
            // person known to be unreachable, with reachable set to false, does not get this text.
            r->setSubtitle(QStringLiteral("Whether they can be reached is unknown"));
        }
        const QString label = m.label;
        r->setOnTap([sheet, members, changed, i, label] {
            std::vector<OnCallChoice<QString>> choices;
            // A move is offered where there is a neighbour to swap with. Of three members, the
            // first (i = 0) gets "Move down", the second gets both moves and the third (i = 2)
            // gets "Move up".
            if (i > 0)
                choices.push_back({QStringLiteral("Move up"), std::nullopt, QStringLiteral("up")});
            if (i + 1 < members->size())
                choices.push_back({QStringLiteral("Move down"), std::nullopt, QStringLiteral("down")});
            choices.push_back(
                {QStringLiteral("Take out of the rotation"), std::nullopt, QStringLiteral("remove")});
            ask<QString>(
                sheet,
                [choices, label](QWidget *at) { return showOnCallChoice<QString>(at, choices, label); },
                std::function<void(QString)>([members, changed, i](QString what) {
                    // The index dates from the drawing of the row while the list is shared with
                    // the sheet, so it is checked again before it is used to swap or erase.
                    if (i >= members->size())
                        return;
                    // A move swaps two neighbours, so nobody else's position changes: with A, B,
                    // C, moving C (i = 2) up gives A, C, B. Removing shifts the later members one
                    // place forward instead.
                    if (what == QLatin1String("up") && i > 0)
                        std::swap((*members)[i], (*members)[i - 1]);
                    else if (what == QLatin1String("down") && i + 1 < members->size())
                        std::swap((*members)[i], (*members)[i + 1]);
                    else if (what == QLatin1String("remove"))
                        members->erase(members->begin() + qsizetype(i));
                    // Has to run after the edit, since the redraw numbers the rows and decides the
                    // offered moves from the list as it stands then.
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
    column->addWidget(card(QStringLiteral("IN THE ROTATION"), rows,
                           QStringLiteral("First in the list takes the first turn.")));
    auto *add = sheetButton(
        QStringLiteral("Add someone"), QStringLiteral("rota-add"), false, [sheet, people, members, changed] {
            // Worked out at the tap from the shared list, so nobody already in the rotation can be
            // picked twice. Someone taken out earlier in the same sheet is offered again.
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
                    // A new member goes to the end and so takes the last turn, until moved up.
                    members->push_back(
                        {p.goalertUserId, p.label, p.reachable, personReachNote(p), personPaged(p)});
                    changed();
                }));
        });
    add->setIcon(kEditorAddGlyph);
    column->addWidget(add, 0, Qt::AlignLeft);
    return holder;
}

// Joins the number and the cadence's unit, adding an "s" for any length other than 1, so 1 gives
// "1 " and the bare unit while 2 gives "2 " and the unit with an "s".
QString lengthText(int length, RotationCadence cadence)
{
    const QString unit = rotationCadenceUnit(cadence);
    return length == 1 ? QStringLiteral("1 ") + unit : QString::number(length) + u' ' + unit + u's';
}

// What the rotation sheet holds while it is open.
struct RotationSheetState {
    QString name;
    QString zone = QStringLiteral("UTC");
    RotationCadence cadence = RotationCadence::weekly;
    int length = 1;
    // Kept in UTC, and filled from the start so the picker has a moment to open at even when the
    // row reads "Not set".
    QDateTime handoff;
    std::optional<QString> handoffNote; // the picked time did not exist that day
    // Set as soon as the user picks a moment, even the same one again, and returned with the
    // settings so the caller can tell a picked hand-off from a prefilled one.
    bool handoffChanged = false;
    // True when the rotation being edited came with at least one next hand-off time, which is then
    // the one in handoff.
    bool hasNextHandoff = false;
    RotaMembers participants = std::make_shared<std::vector<RotaMember>>();
};

// The settings rows: name, time zone, cadence, turn length and first hand-off.
QList<QWidget *> rotationSettingRows(LiveSheet *sheet, const std::shared_ptr<RotationSheetState> &st,
                                     bool isNew, const QDateTime &now, const std::function<void()> &redraw)
{
    // For an existing rotation without next hand-off times, handoff is just a starting point a day
    // ahead. The row therefore reads "Not set" and asks for attention until the user picks a time.
    // A new rotation shows that same starting point as its proposed value.
    const bool handoffKnown = st->handoffChanged || isNew || st->hasNextHandoff;
    SolvaneSettingRow *name =
        row(QStringLiteral("Name"), QStringLiteral("rotation-name"), SolvaneRowKind::action);
    name->setValue(st->name.isEmpty() ? QStringLiteral("Choose") : st->name);
    name->setAttention(st->name.isEmpty());
    name->setOnTap([sheet, st, isNew, redraw] {
        // Copied at the tap, so the entry sheet opens with the name as it is then and does not
        // depend on the state afterwards.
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
    SolvaneSettingRow *zone =
        row(QStringLiteral("Time zone"), QStringLiteral("rotation-zone"), SolvaneRowKind::action);
    zone->setValue(st->zone);
    zone->setOnTap([sheet, st, redraw] {
        const QString z = st->zone;
        ask<QString>(
            sheet, [z](QWidget *at) { return showOnCallTimeZonePicker(at, z); },
            std::function<void(QString)>([st, redraw](QString v) {
                // Changes the zone alone: a first hand-off already chosen keeps its instant and is
                // not moved to the same clock time in the new zone.
                st->zone = v;
                redraw();
            }));
    });
    SolvaneSettingRow *cadence =
        row(QStringLiteral("Hands over"), QStringLiteral("rotation-cadence"), SolvaneRowKind::action);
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
                // The turn length keeps its number while its unit changes with the cadence: a
                // length of 3 set under daily is still 3 after switching to weekly. The redraw is
                // what brings the length row's text in line.
                st->cadence = c;
                redraw();
            }));
    });
    SolvaneSettingRow *length =
        row(QStringLiteral("Turn length"), QStringLiteral("rotation-length"), SolvaneRowKind::action);
    length->setValue(lengthText(st->length, st->cadence));
    length->setOnTap([sheet, st, redraw] {
        const RotationCadence c = st->cadence;
        // The cadence is captured by value so that the number picker labels its choices in the
        // same unit as the row that opened it.
        ask<int>(
            sheet, [c](QWidget *at) { return showOnCallNumber(at, [c](int n) { return lengthText(n, c); }); },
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
                return pickLocal(at, QStringLiteral("First hand-off"), current, now, 365);
            },
            std::function<void(LocalPick)>([st, redraw](LocalPick v) {
                // Converted because RotationSettings carries the first hand-off in UTC, whichever
                // zone the picked instant is expressed in.
                st->handoff = v.instant.toUTC();
                // Assigned even when there is no note, which clears the explanation left by an
                // earlier pick.
                st->handoffNote = v.note;
                st->handoffChanged = true;
                redraw();
            }));
    });
    return {name, zone, cadence, length, handoff};
}

} // namespace

// ---- rotation sheet -------------------------------------------------------------

QCoro::Task<std::optional<RotationSettings>> showRotationEditor(QWidget *context, QDateTime now,
                                                                std::vector<BoardPerson> people,
                                                                std::optional<BoardRotation> current)
{
    // Shared by the draw function and the handlers of the rows, so that what the user has entered
    // survives each rebuild of the sheet's body.
    auto st = std::make_shared<RotationSheetState>();
    const bool isNew = !current;
    // 86,400 seconds are one day: opened on Monday at 09:00 UTC, the sheet starts with Tuesday at
    // 09:00 UTC.
    st->handoff = now.addSecs(86'400).toUTC();
    // Values the rotation does not carry leave the defaults in place: UTC, weekly, a turn length
    // of 1 and a hand-off one day from now.
    if (current) {
        st->name = current->name;
        if (!current->timeZone.isEmpty())
            st->zone = current->timeZone;
        if (current->cadence)
            st->cadence = *current->cadence;
        if (current->shiftLength)
            st->length = int(*current->shiftLength);
        if (!current->nextHandoffTimes.empty()) {
            st->handoff = current->nextHandoffTimes.front().toUTC();
            st->hasNextHandoff = true;
        }
        // An existing rotation's members cannot be edited in this sheet, but they are loaded so
        // that the result returns their ids in the unchanged order.
        for (const RotationParticipant &p : current->participants)
            st->participants->push_back(RotaMember::of(p, people));
    }
    ModalBuilder real = [st, isNew, now, people](QWidget *parent) -> QWidget * {
        return new LiveSheet(
            QStringLiteral("rotation-sheet"), parent,
            [st, isNew, now, people](LiveSheet &self, SolvaneModalBody &body) {
                LiveSheet *sheet = &self;
                // Runs after a picker has returned, when this sheet may already have been
                // destroyed. The QPointer is null by then, so the redraw does nothing instead of
                // reaching a deleted widget.
                const auto redraw = [p = QPointer<LiveSheet>(sheet)] {
                    if (p)
                        p->rebuild();
                };
                // Worked out again at each draw, so the save button follows the entries. A name of
                // spaces counts as empty. A new rotation also needs a participant, while an
                // existing one may be saved with none, as its members are not edited here.
                const bool valid = !st->name.trimmed().isEmpty() && (!isNew || !st->participants->empty());
                body.setTitle(isNew ? QStringLiteral("New rotation") : QStringLiteral("Rotation settings"));

                body.addContent(card({}, rotationSettingRows(sheet, st, isNew, now, redraw)));
                body.addGap(gap(&body));
                // Nobody is passed as on call, because a rotation that does not exist yet has no
                // current turn to mark.
                if (isNew)
                    body.addContent(participantEditor(sheet, people, st->participants, redraw, std::nullopt));
                else
                    body.addContent(
                        note(QStringLiteral(
                                 "Who is in the rotation, and in what order, is changed from the rotation "
                                 "itself \u2014 the order decides who is paged right now, so it is never "
                                 "edited by accident alongside a cadence change."),
                             QStringLiteral("rotation-order-note")));
                addCancel(body, QStringLiteral("rotation"));
                QPointer<SolvaneModalBody> at(&body);
                // While the entries are not valid the button is given an empty callback in place
                // of the one that closes the sheet with a result.
                body.addAction(
                    sheetButton(isNew ? QStringLiteral("Create rotation") : QStringLiteral("Save settings"),
                                QStringLiteral("rotation-save"), true,
                                valid ? std::function<void()>([st, at] {
                                    RotationSettings out;
                                    out.cadence = st->cadence;
                                    // Filled even if the row read "Not set", in which case it is
                                    // merely the day-ahead starting point. handoffChanged is false
                                    // then, so a caller must check it before treating this as the
                                    // user's choice.
                                    out.firstHandoffAt = st->handoff;
                                    out.handoffChanged = st->handoffChanged;
                                    // Trimmed the same way as in the validity check, so the
                                    // returned name is not empty.
                                    out.name = st->name.trimmed();
                                    for (const RotaMember &m : *st->participants)
                                        out.participants << m.personId;
                                    out.shiftLength = st->length;
                                    out.timeZone = st->zone;
                                    // The value wrapped here has to be a RotationSettings, the
                                    // type showAdaptiveModal is asked for below.
                                    if (at)
                                        closeModal(at, QVariant::fromValue(out));
                                })
                                      : std::function<void()>()));
            });
    };
    const std::optional<RotationSettings> out =
        co_await showAdaptiveModal<RotationSettings>(context, std::move(real));
    co_return out;
}

// ---- participants sheet -----------------------------------------------------------

QCoro::Task<std::optional<ParticipantsOrder>>
showParticipantsEditor(QWidget *context, std::vector<BoardPerson> people, BoardRotation rotation)
{
    // A working copy: moves and removals act on it and leave the given rotation as it was, so
    // closing the sheet without saving drops them.
    RotaMembers order = std::make_shared<std::vector<RotaMember>>();
    for (const RotationParticipant &p : rotation.participants)
        order->push_back(RotaMember::of(p, people));
    ModalBuilder builder = [order, people, rotation](QWidget *parent) -> QWidget * {
        return new LiveSheet(
            QStringLiteral("participants-sheet"), parent,
            [order, people, rotation](LiveSheet &self, SolvaneModalBody &body) {
                const QPointer<LiveSheet> p(&self);
                const auto redraw = [p] {
                    if (p)
                        p->rebuild();
                };
                // Refers to the rotation as it was when the sheet opened, so the person on call
                // stays the same through all edits and only the order around them changes.
                const std::optional<RotationParticipant> &active = rotation.activeParticipant;
                // Compares ids, not positions. With A, B, C and B on call, moving B to the front
                // keeps this true, and taking B out makes it false.
                const bool stays =
                    active && std::any_of(order->begin(), order->end(), [&](const RotaMember &m) {
                        return m.personId == active->goalertUserId;
                    });
                body.setTitle(QStringLiteral("Who is in ") + rotation.name);
                body.addContent(
                    participantEditor(&self, people, order, redraw,
                                      active ? std::optional<QString>(active->goalertUserId) : std::nullopt));
                body.addGap(gap(&body));
                // Tells the effect of saving before it happens. In the last case the pager goes to
                // the first in the edited order: with B on call and taken out of A, B, C, the text
                // names A, and with an empty order it says "nobody".
                QString sentence;
                if (!active)
                    sentence = QStringLiteral("Nobody is on call in this rotation yet.");
                else if (stays)
                    sentence = active->label +
                               QStringLiteral(" is on call now and stays on call after this change.");
                else
                    sentence = active->label +
                               QStringLiteral(" is on call now and is no longer in the order \u2014 saving "
                                              "hands the pager to ") +
                               (order->empty() ? QStringLiteral("nobody") : order->front().label) +
                               QStringLiteral(". You will be asked to confirm that.");
                // The warning colour is kept for the case where the person on call has been taken
                // out. Nobody on call yet, or the same person staying, is shown as plain secondary
                // text.
                body.addContent(
                    note(sentence, QStringLiteral("participants-sentence"),
                         !active || stays ? &VorantisColors::textSecondary : &VorantisColors::warningText));
                addCancel(body, QStringLiteral("participants"));
                QPointer<SolvaneModalBody> at(&body);
                // Names the person who keeps the turn despite a changed order, and is none when
                // nobody is on call or that person was removed. Computing it at draw time is
                // enough, because each edit redraws the sheet and thereby replaces the save
                // handler.
                const std::optional<QString> keep =
                    active && stays ? std::optional<QString>(active->goalertUserId) : std::nullopt;
                body.addAction(sheetButton(QStringLiteral("Save the order"),
                                           QStringLiteral("participants-save"), true, [order, keep, at] {
                                               ParticipantsOrder out;
                                               out.keepOnCall = keep;
                                               // Read from the shared list at the tap, in the order
                                               // shown, so the first id belongs to the row numbered
                                               // 1. The button has its action even for an empty
                                               // list, which then returns no ids.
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

} // namespace vo
