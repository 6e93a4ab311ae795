// The generic on-call pickers, the can't-delete sheet and the consequence
// confirmation, and the prompts that bind them to the board view's runners.

#include "app/features/team/oncall_modals.h"

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_sheet_parts.h"
#include "app/features/team/oncall_time.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vo {

using namespace oncall_sheets;

namespace {

const QString kZoneNote = QStringLiteral(
    "Hours on this schedule are wall-clock time in the zone you pick. Everything else on this page is shown in "
    "your device\u2019s time zone.");
// Sits in the zone list beside real zone names and travels through the same QString result, so it
// has to be a string that no zone uses. showOnCallTimeZonePicker compares against it to tell a
// picked zone from a wish to type one.
const QString kOtherZone = QStringLiteral("__other__");

// The first match wins: a reachable person gets the reachable line even when demoAccount or
// notPaged is set. reachablePrefix is completed with the person's channels, while the other two
// texts are whole lines. They arrive as char pointers that can hold dashes and middle dots, so
// they must be decoded as UTF-8.
QString personDetail(const BoardPerson &p, bool notPagedHere, const char *reachablePrefix,
                     const char *demo, const char *unreachable)
{
    if (p.reachable)
        return QString::fromUtf8(reachablePrefix) +
               p.describeChannels().value_or(QStringLiteral("a set-up channel"));
    if (p.demoAccount || p.notPaged || notPagedHere)
        return QString::fromUtf8(demo);
    return QString::fromUtf8(unreachable);
}

// True in exactly the case where personDetail falls through to its last return, so the flag goes
// with the unreachable wording. A new reason for not paging someone has to be added to both
// functions, or flag and text would disagree.
bool personAttention(const BoardPerson &p, bool notPagedHere)
{
    return !p.reachable && !p.demoAccount && !p.notPaged && !notPagedHere;
}

} // namespace

// ---- choice -----------------------------------------------------------------

QCoro::Task<std::optional<int>> showOnCallChoiceAt(QWidget *context, std::vector<OnCallChoiceRow> rows,
                                                   QString title, std::optional<QString> note,
                                                   std::optional<QString> emptyNote)
{
    // The builder copies the rows and texts instead of referring to them, so it does not depend on
    // when showAdaptiveModal runs it. The sheet answers with a position in rows, which makes their
    // order part of the contract with the caller.
    ModalBuilder builder = [rows, title, note, emptyNote](QWidget *parent) -> QWidget * {
        auto *body = new SolvaneModalBody(parent);
        body->setObjectName(QStringLiteral("oncall-choice"));
        body->setTitle(title);
        if (note) {
            // The helper is qualified because the captured optional called note hides it here; a
            // bare note(...) would try to call the optional.
            body->addContent(oncall_sheets::note(*note, QStringLiteral("oncall-choice-note")));
            body->addGap(gap(body));
        }
        QList<QWidget *> list;
        // With no rows the list is a single read-only line without a tap handler, so the sheet can
        // be left but not answered.
        if (rows.empty()) {
            list << row(emptyNote.value_or(QStringLiteral("Nothing to choose here.")),
                        QStringLiteral("oncall-choice-empty"), SolvaneRowKind::readOnly);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            SolvaneSettingRow *r =
                row(rows[i].label, QStringLiteral("oncall-choice-%1").arg(i), SolvaneRowKind::select);
            if (rows[i].detail)
                r->setSubtitle(*rows[i].detail);
            r->setAttention(rows[i].attention);
            // No row is drawn as the current one. A caller that wants to mark it does so in the
            // detail text, as repeatChoices does with "Set now".
            r->setSelected(false);
            // The index is captured by value because the tap comes after the loop has ended. The
            // QVariant holds an int to match the showAdaptiveModal<int> call below.
            r->setOnTap([r, i] { closeModal(r, QVariant(int(i))); });
            list << r;
        }
        body->addContent(choiceCard({}, list));
        return body;
    };
    const std::optional<int> at = co_await showAdaptiveModal<int>(context, std::move(builder));
    co_return at;
}

// ---- text entry -------------------------------------------------------------

namespace {

// The sheet of one text field; `_value` is the field's text trimmed.
class TextEntrySheet final : public ThemedWidget {
public:
    // The order matters: sync() uses m_submit, so textChanged is connected only once the button
    // exists. Setting the initial text earlier therefore does not trigger sync(), and the call at
    // the end gives the button its first state, with a handler if the initial text is not blank.
    TextEntrySheet(QWidget *parent, const QString &submitLabel, const QString &fieldLabel, const QString &title,
                   const QString &initial, const std::optional<QString> &noteText)
        : ThemedWidget(parent), m_body(new SolvaneModalBody(this))
    {
        setObjectName(QStringLiteral("oncall-text-entry-sheet"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_body);
        m_body->setTitle(title);
        m_field = new SolvaneTextField(QStringLiteral("oncall-text-entry"), fieldLabel);
        m_field->setText(initial);
        m_field->setFocusOnShow(true);
        m_field->setOnSubmit([this] { submit(); });
        m_body->addContent(m_field);
        if (noteText) {
            m_body->addGap(gap(this));
            m_body->addContent(note(*noteText, QStringLiteral("oncall-text-entry-note")));
        }
        auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("oncall-text-entry-cancel"));
        cancel->setVariant(SolvaneButtonVariant::secondary);
        cancel->setOnPressed([this] { closeModal(this); });
        m_body->addAction(cancel);
        m_submit = new SolvaneButton(submitLabel);
        m_submit->setObjectName(QStringLiteral("oncall-text-entry-submit"));
        m_body->addAction(m_submit);
        QObject::connect(m_field->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
        sync();
    }
    // This widget only wraps the body, so all three size queries are passed on to it. Without the
    // height-for-width pair, a layout would go by the size hint and miss that the body's height
    // can change with its width.
    QSize sizeHint() const override { return m_body->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return m_body->heightForWidth(w); }

private:
    // Runs once at construction and then on each edit. While the trimmed text is empty, the button
    // gets an empty std::function and a press has nothing to call. Three spaces count as empty;
    // typing a letter after them installs submit().
    void sync()
    {
        m_value = m_field->text().trimmed();
        m_submit->setOnPressed(m_value.isEmpty() ? std::function<void()>() : [this] { submit(); });
    }
    // The field's own submit comes straight here without passing the button's handler, so blank
    // text has to be turned away again. What leaves the sheet is trimmed and never empty: "  Night
    // " is returned as "Night".
    void submit()
    {
        const QString text = m_field->text().trimmed();
        if (text.isEmpty())
            return;
        closeModal(this, QVariant(text));
    }

    SolvaneModalBody *m_body;
    SolvaneTextField *m_field;
    SolvaneButton *m_submit;
    QString m_value;
};

} // namespace

// The texts are taken by value because this is a coroutine: its frame keeps them alive while the
// sheet is open, whereas references to a caller's temporaries could dangle after the first
// suspension.
QCoro::Task<std::optional<QString>> showOnCallTextEntry(QWidget *context, QString submitLabel,
                                                        QString fieldLabel, QString title, QString initial,
                                                        std::optional<QString> note)
{
    ModalBuilder builder = [=](QWidget *parent) -> QWidget * {
        return new TextEntrySheet(parent, submitLabel, fieldLabel, title, initial, note);
    };
    const std::optional<QString> text = co_await showAdaptiveModal<QString>(context, std::move(builder));
    co_return text;
}

// ---- numbers, delays, repeats ---------------------------------------------------

QCoro::Task<std::optional<int>> showOnCallNumber(QWidget *context, std::function<QString(int)> labelOf)
{
    // labelOf is called for all the offered numbers before the sheet opens, so it is not needed
    // while the sheet is showing. It supplies only the wording; the result is the number itself.
    std::vector<OnCallChoice<int>> choices;
    for (int n : {1, 2, 3, 4, 6, 8, 12})
        choices.push_back({labelOf(n), std::nullopt, n});
    QString title = QStringLiteral("How long is one turn?");
    const std::optional<int> n = co_await showOnCallChoice<int>(context, std::move(choices), std::move(title));
    co_return n;
}

// Offers the fixed delays plus the current one, so that a value set elsewhere can still be picked.
// A current of 20 is added and sorted in between 15 and 30; a current of 15 is already there and
// is not doubled; without a current value the list is just the fixed one.
std::vector<int> OnCallSheetRules::delayValues(std::optional<qint64> current)
{
    std::vector<int> values{1, 2, 5, 10, 15, 30, 45, 60, 120, 240};
    if (current && std::find(values.begin(), values.end(), int(*current)) == values.end())
        values.push_back(int(*current));
    std::sort(values.begin(), values.end());
    return values;
}

QCoro::Task<std::optional<int>> showDelayPicker(QWidget *context, std::optional<qint64> current)
{
    std::vector<OnCallChoice<int>> choices;
    for (int m : OnCallSheetRules::delayValues(current))
        choices.push_back({formatDelay(m), std::nullopt, m});
    QString title = QStringLiteral("How long does this step wait?");
    std::optional<QString> note = QStringLiteral(
        "After this step pages, the chain waits this long for an acknowledgement before it moves to the next "
        "step. On the last step, it is how long before the chain starts again \u2014 only when it repeats.");
    const std::optional<int> m =
        co_await showOnCallChoice<int>(context, std::move(choices), std::move(title), std::move(note));
    co_return m;
}

// Builds the rows for 0 to 5 repeats, with separate wording for 0 and 1. If current is 1, the
// "Repeat once" row gets the "Set now" detail. Unlike delayValues, a current value outside the
// range adds no row, and then none is marked.
std::vector<OnCallChoice<int>> OnCallSheetRules::repeatChoices(std::optional<qint64> current)
{
    std::vector<OnCallChoice<int>> choices;
    for (int n = 0; n <= 5; ++n) {
        const QString label = n == 0   ? QStringLiteral("Do not repeat")
                              : n == 1 ? QStringLiteral("Repeat once")
                                       : QStringLiteral("Repeat %1 times").arg(n);
        std::optional<QString> detail;
        if (current && *current == n)
            detail = QStringLiteral("Set now");
        choices.push_back({label, detail, n});
    }
    return choices;
}

QCoro::Task<std::optional<int>> showRepeatPicker(QWidget *context, std::optional<qint64> current)
{
    std::vector<OnCallChoice<int>> choices = OnCallSheetRules::repeatChoices(current);
    QString title = QStringLiteral("Repeat the whole chain");
    std::optional<QString> note = QStringLiteral(
        "After the last step, the chain starts again from the top this many times before it stops "
        "escalating.");
    const std::optional<int> n =
        co_await showOnCallChoice<int>(context, std::move(choices), std::move(title), std::move(note));
    co_return n;
}

// ---- chain targets and steps --------------------------------------------------

std::vector<OnCallChoice<ChainTargetPick>> OnCallSheetRules::chainTargetChoices(const QSet<QString> &excluded,
                                                                                const OnCallBoard &board)
{
    // Lists schedules first, then rotations, then people, each in board order. Entries of excluded
    // are a prefix plus an id, "schedule:", "rotation:" or "user:", so ids of different kinds
    // cannot clash. Callers must build their keys the same way, and people use "user:" although
    // their kind is ChainTargetKind::person.
    std::vector<OnCallChoice<ChainTargetPick>> out;
    for (const BoardSchedule &s : board.schedules) {
        if (excluded.contains(QStringLiteral("schedule:") + s.id))
            continue;
        const auto all = s.people().size();
        // Someone on it who is never on call reaches nobody all the same, so
        // where others have hours only those are counted.
        const bool ever = scheduleEverReaches(board, s);
        // Of 4 people where 3 have hours, n is 3 and without is 1, giving "3 people on it, and 1
        // with no hours, who is never on call". If the schedule never reaches anyone, or nobody
        // has hours, n falls back to all 4 and without is 0, so the second phrase is not added.
        const auto withHours = qsizetype(schedulePeopleWithHours(s));
        const auto n = ever && withHours > 0 ? withHours : qsizetype(all);
        const auto without = qsizetype(all) - n;
        const auto people = [](qsizetype k) { return k == 1 ? QStringLiteral("person") : QStringLiteral("people"); };
        QString detail = QStringLiteral("Schedule \u00B7 %1 %2 on it").arg(n).arg(people(n));
        // The check on targets keeps the "never on call" phrase off a schedule that has nobody to
        // put on call; its count already says so.
        if (!ever && !s.targets.empty())
            detail += QStringLiteral(" \u2014 never on call, so it pages nobody");
        else if (without > 0)
            detail += QStringLiteral(", and %1 with no hours, who %2 never on call")
                          .arg(without)
                          .arg(without == 1 ? QStringLiteral("is") : QStringLiteral("are"));
        // The attention flag follows ever alone, so a schedule that never reaches anyone is
        // flagged whether or not its detail got the extra phrase.
        out.push_back({s.name, detail, {s.id, ChainTargetKind::schedule, s.name}, !ever});
    }
    for (const BoardRotation &r : board.rotations) {
        if (excluded.contains(QStringLiteral("rotation:") + r.id))
            continue;
        // A rotation without participants is flagged, though its detail still shows only the
        // cadence.
        out.push_back({r.name, QStringLiteral("Rotation \u00B7 ") + r.describeCadence(),
                       {r.id, ChainTargetKind::rotation, r.name}, r.participants.empty()});
    }
    for (const BoardPerson &p : board.people) {
        if (excluded.contains(QStringLiteral("user:") + p.goalertUserId))
            continue;
        // Someone can be left unpaged by this board as well as by their own record. Both the
        // detail and the flag need this value, or a person left out on purpose would show up as a
        // problem.
        const bool notPagedHere = board.notPaged.contains(p.goalertUserId);
        out.push_back({p.label,
                       personDetail(p, notPagedHere, "Person \u00B7 reachable by ",
                                    "Person \u00B7 Demo account \u2014 not paged by design",
                                    "Person \u00B7 no working way to be reached"),
                       {p.goalertUserId, ChainTargetKind::person, p.label}, personAttention(p, notPagedHere)});
    }
    return out;
}

QCoro::Task<std::optional<ChainTargetPick>> showChainTargetPicker(QWidget *context, QSet<QString> excluded,
                                                                  OnCallBoard board)
{
    std::vector<OnCallChoice<ChainTargetPick>> choices = OnCallSheetRules::chainTargetChoices(excluded, board);
    QString title = QStringLiteral("Who does this step reach?");
    std::optional<QString> note = QStringLiteral(
        "A schedule or a rotation reaches whoever is on it at the time. A person is always that person.");
    // Takes the place of the list when the exclusions leave no row to offer.
    std::optional<QString> empty = QStringLiteral("Everything at this site is already on this step.");
    const std::optional<ChainTargetPick> pick = co_await showOnCallChoice<ChainTargetPick>(
        context, std::move(choices), std::move(title), std::move(note), std::move(empty));
    co_return pick;
}

QCoro::Task<std::optional<NewChainStep>> showAddStepSheet(QWidget *context, OnCallBoard board, int offeredDelay)
{
    // The widget can be destroyed while the first sheet is open and this coroutine is suspended.
    // The QPointer then turns null, where the raw context pointer would dangle when the second
    // sheet is opened on it.
    const QPointer<QWidget> caller(context);
    // offeredDelay goes in as the current value, so it is among the choices even when it is not
    // one of the fixed delays.
    const std::optional<int> delay = co_await showDelayPicker(context, offeredDelay);
    if (!delay || !caller)
        co_return std::nullopt;
    // A new step has no targets yet, so nothing is excluded.
    QSet<QString> none;
    const std::optional<ChainTargetPick> target =
        co_await showChainTargetPicker(caller.data(), std::move(none), std::move(board));
    // Leaving the second sheet drops the chosen delay too; the caller gets either a complete step
    // or nothing.
    if (!target)
        co_return std::nullopt;
    co_return NewChainStep{*delay, target->kind, target->id, target->label};
}

// ---- people and zones -------------------------------------------------------------

std::vector<OnCallChoice<BoardPerson>> OnCallSheetRules::personChoices(const std::vector<BoardPerson> &people,
                                                                       const QSet<QString> &notPaged)
{
    // Each choice carries the whole person, not just an id as in chainTargetChoices. Nobody is
    // filtered out here, so the list passed in must already lack those who should not be offered.
    // An unreachable person stays selectable and is only flagged.
    std::vector<OnCallChoice<BoardPerson>> out;
    for (const BoardPerson &p : people) {
        const bool notPagedHere = notPaged.contains(p.goalertUserId);
        out.push_back({p.label,
                       personDetail(p, notPagedHere, "Reachable by ", "Demo account \u2014 not paged by design",
                                    "No way to be reached \u2014 they would not be paged"),
                       p, personAttention(p, notPagedHere)});
    }
    return out;
}

QCoro::Task<std::optional<BoardPerson>> showOnCallPersonPicker(QWidget *context,
                                                               std::vector<BoardPerson> candidates,
                                                               QString title, std::optional<QString> note)
{
    std::vector<OnCallChoice<BoardPerson>> choices = OnCallSheetRules::personChoices(candidates);
    std::optional<QString> empty = QStringLiteral("Everyone at this site is already here.");
    const std::optional<BoardPerson> p = co_await showOnCallChoice<BoardPerson>(
        context, std::move(choices), std::move(title), std::move(note), std::move(empty));
    co_return p;
}

// Returns the ten fixed zones, then current if it is not among them, then the entry for typing a
// name, which stays last. "Europe/Paris" gives 12 entries with Paris in eleventh place;
// "America/Chicago" or an empty current gives 11.
QStringList OnCallSheetRules::timeZoneChoices(const QString &current)
{
    QStringList zones{"UTC",           "America/New_York", "America/Chicago",     "America/Denver",
                      "America/Phoenix", "America/Los_Angeles", "America/Anchorage", "Pacific/Honolulu",
                      "Europe/London", "Europe/Dublin"};
    if (!current.isEmpty() && !zones.contains(current))
        zones << current;
    zones << kOtherZone;
    return zones;
}

QCoro::Task<std::optional<QString>> showOnCallTimeZonePicker(QWidget *context, QString current)
{
    // Guards the second sheet: the widget may be gone by the time the zone list is answered.
    const QPointer<QWidget> caller(context);
    std::vector<OnCallChoice<QString>> choices;
    // Only the last entry has a label that differs from its value; for the others the zone name
    // serves as both.
    for (const QString &z : OnCallSheetRules::timeZoneChoices(current))
        choices.push_back({z == kOtherZone ? QStringLiteral("Other\u2026") : z, std::nullopt, z});
    QString title = QStringLiteral("Time zone");
    std::optional<QString> note = kZoneNote;
    const std::optional<QString> zone =
        co_await showOnCallChoice<QString>(context, std::move(choices), std::move(title), std::move(note));
    // Both a real zone and a dismissed sheet end here. Only the extra entry goes on to the text
    // sheet, so its marker value is not handed out as a picked zone.
    if (!zone || *zone != kOtherZone)
        co_return zone;
    if (!caller)
        co_return std::nullopt;
    QString submit = QStringLiteral("Use this zone"), field = QStringLiteral("IANA name, e.g. America/Detroit"),
            again = QStringLiteral("Time zone");
    std::optional<QString> otherNote =
        QStringLiteral("A name that isn't a real time zone is refused, and nothing changes.");
    // The field starts with the current zone. The sheet insists only on non-blank text and this
    // function does not look the name up, so the caller must be ready for a name that is no zone.
    const std::optional<QString> typed = co_await showOnCallTextEntry(
        caller.data(), std::move(submit), std::move(field), std::move(again), current, std::move(otherNote));
    co_return typed;
}

// ---- can't delete, consequence ------------------------------------------------------

QString OnCallSheetRules::cantDeleteFooter(qsizetype rows)
{
    // Only exactly one row gets the singular; the empty sheet, with 0 rows, uses "them".
    return rows == 1 ? QStringLiteral("Remove it there first, then delete.")
                     : QStringLiteral("Remove them there first, then delete.");
}

QCoro::Task<void> showCantDeleteSheet(QWidget *context, std::vector<CantDeleteRow> rows, QString title)
{
    ModalBuilder builder = [rows, title](QWidget *parent) -> QWidget * {
        auto *body = new SolvaneModalBody(parent);
        body->setObjectName(QStringLiteral("oncall-cant-delete"));
        body->setTitle(title);
        QList<QWidget *> list;
        // An empty list still gets a line, so that the sheet explains itself when no blockers were
        // reported.
        if (rows.empty())
            list << row(QStringLiteral("The alerting system did not say what \u2014 try again in a moment."),
                        QStringLiteral("oncall-cant-delete-unsaid"), SolvaneRowKind::readOnly);
        for (size_t i = 0; i < rows.size(); ++i) {
            const CantDeleteRow &r = rows[i];
            SolvaneSettingRow *line =
                row(r.blocker.sentence(), QStringLiteral("oncall-cant-delete-%1").arg(i),
                    r.jumpTo ? SolvaneRowKind::navigate : SolvaneRowKind::readOnly);
            // jumpTo is optional, and it decides both the look of the row and whether it reacts:
            // without a target the row is read-only and gets no handler. Calling an empty
            // std::function would throw.
            if (r.jumpTo) {
                // The handler keeps its own copy of the jump, as r refers into the builder's rows
                // and the tap comes later. The sheet is told to close before the jump runs, so the
                // navigation starts from a sheet already on its way out.
                std::function<void()> jump = r.jumpTo;
                line->setOnTap([line, jump] {
                    closeModal(line);
                    jump();
                });
            }
            list << line;
        }
        body->addContent(card({}, list));
        body->addGap(int(voSpacing(body).sm));
        body->addContent(note(OnCallSheetRules::cantDeleteFooter(qsizetype(rows.size())),
                              QStringLiteral("oncall-cant-delete-footer")));
        return body;
    };
    // The answer is ignored; awaiting it only makes the task last until the sheet is done.
    co_await showAdaptiveModal<QVariant>(context, std::move(builder));
}

// Builds the body from up to three parts: who is reached now, what the change would do, and what
// it concerns. Only the middle part is always present. For site "North" reaching Ann and Bo and
// going dark, it reads "Right now, alarms at North can reach: Ann, Bo.", a blank line, then "After
// this change, an alarm at North would reach nobody."
OnCallSheetRules::Consequence OnCallSheetRules::consequence(const OnCallRefusal &refusal,
                                                            const QString &siteName)
{
    QStringList lines;
    if (!refusal.reachesNowStructural.isEmpty()) {
        lines << QStringLiteral("Right now, alarms at ") + siteName + QStringLiteral(" can reach: ") +
                     refusal.reachesNowStructural.join(QStringLiteral(", ")) + u'.';
        // An empty entry becomes a blank line between two parts once the list is joined with
        // newlines.
        lines << QString();
    }
    // The widest effect is tested first. When the whole site goes dark, the policies are not
    // listed even if darkPolicies has names; the last wording covers a refusal that gives neither.
    if (refusal.siteDark())
        lines << QStringLiteral("After this change, an alarm at ") + siteName +
                     QStringLiteral(" would reach nobody.");
    else if (!refusal.darkPolicies.isEmpty())
        lines << QStringLiteral("After this change, alarms escalating through ") +
                     refusal.darkPolicies.join(QStringLiteral(", ")) + QStringLiteral(" would reach nobody.");
    else
        lines << QStringLiteral("After this change, part of this site\u2019s alarms would reach nobody.");
    if (!refusal.subjects.isEmpty()) {
        lines << QString();
        lines << QStringLiteral("This is about: ") + refusal.subjects.join(QStringLiteral(", ")) + u'.';
    }
    // The title knows just two cases, so a refusal with dark policies and one without details
    // share "Nobody would be reached".
    return {refusal.siteDark() ? QStringLiteral("This site would go dark") : QStringLiteral("Nobody would be reached"),
            lines.join(u'\n').trimmed()};
}

QCoro::Task<bool> confirmConsequence(QWidget *context, OnCallRefusal refusal, QString confirmLabel,
                                     QString siteName)
{
    // The wording is worked out before the first suspension, from parameters the coroutine frame
    // owns.
    const OnCallSheetRules::Consequence c = OnCallSheetRules::consequence(refusal, siteName);
    SolvaneConfirmSpec question{c.title, c.body, confirmLabel};
    const bool yes = co_await showSolvaneConfirm(context, std::move(question), QStringLiteral("oncall-consequence"));
    co_return yes;
}

// ---- the runners' prompts -------------------------------------------------------------

namespace {

// Adapts the OnCallPrompts interface to the sheets above, so that code holding the interface need
// not know them. It has no state; each method awaits its sheet and passes the answer on.
class SheetPrompts final : public OnCallPrompts {
public:
    QCoro::Task<bool> confirm(QWidget *context, SolvaneConfirmSpec question) override
    {
        // The name differs from the "oncall-consequence" used by the other confirmation, which
        // keeps the two dialogs distinguishable.
        const bool yes = co_await showSolvaneConfirm(context, std::move(question), QStringLiteral("oncall-confirm"));
        co_return yes;
    }
    QCoro::Task<bool> confirmConsequence(QWidget *context, OnCallRefusal refusal, QString confirmLabel,
                                         QString siteName) override
    {
        // The vo:: is needed: inside the class the bare name finds this method first, and it would
        // call itself without end. The same holds for showCantDeleteSheet below.
        const bool yes = co_await vo::confirmConsequence(context, std::move(refusal), std::move(confirmLabel),
                                                         std::move(siteName));
        co_return yes;
    }
    QCoro::Task<void> showCantDeleteSheet(QWidget *context, std::vector<CantDeleteRow> rows,
                                          QString title) override
    {
        co_await vo::showCantDeleteSheet(context, std::move(rows), std::move(title));
    }
};

} // namespace

std::shared_ptr<OnCallPrompts> makeOnCallSheetPrompts()
{
    // Each call makes a new object, which costs little and changes nothing for callers, as
    // SheetPrompts keeps no state of its own.
    return std::make_shared<SheetPrompts>();
}

} // namespace vo
