// The on-call section of the board view: whether an alarm at the site would
// reach somebody, who is on call this moment, the week, and the schedules and
// rotations.

#include "app/design_system/components/controls/deferred_slot.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/oncall_card.h"

#include <QGridLayout>

#include <algorithm>
#include <cmath>
#include <QVBoxLayout>

namespace vo {

namespace {

// Turns an OnCallBoard into the on-call section: header, coverage card, people on call now, week,
// schedules and rotations. Coverage verdicts are put into words and, where the viewer's rights and
// the board allow it, matched to a repair that makes the row tappable. The cards for schedules and
// rotations are made later through _deferred, so their factories hold a shared copy of the board
// and the same moment as the rest. The open state of the folded warnings lives in m_state, which
// lets it survive a rebuild.
constexpr char16_t kCoveredGlyph = 0xE1FF; // shield-check
constexpr char16_t kAddGlyph = 0xE13D;     // plus
// About as high as a schedule card and a rotation card, until one is made.
constexpr int kScheduleGuess = 420;
constexpr int kRotationGuess = 300;

// Uses the singular for exactly 1, so 0 and 3 both take the plural: "1 warning", "3 warnings". The
// words are read as Latin-1, so they must not hold UTF-8 text beyond that.
QString countWord(qsizetype n, const char *one, const char *many)
{
    return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

} // namespace

// The order of the tests decides the wording: not paged by design, then reachable, then the reason
// push fails, then nothing at all. Only the unreachable readings ask for attention.
OnCallNowReading onCallNowReading(const BoardPerson &person, const OnCallBoard &board)
{
    // Comes before reachability, so a demo account is never shown as Reachable, even if its
    // channels would work.
    if (!personPaged(board, person))
        return {
            false,
            QStringLiteral("A shared demo sign-in, so it isn't paged. Alarms reach the rest of the rota."),
            QStringLiteral("Demo account")};
    // A reachable person whose channels cannot be described still gets a whole sentence through
    // the fallback.
    if (person.reachable)
        return {false,
                QStringLiteral("Paged by ") +
                    person.describeChannels().value_or(QStringLiteral("a set-up channel")),
                QStringLiteral("Reachable")};
    // From here on the person is paged but cannot be reached. The status is the same in all three
    // readings and only the detail differs.
    const QString unreachable = QStringLiteral("Cannot be reached");
    if (person.pushState == PushState::noDevice)
        return {true, QStringLiteral("Push is on, but they have no device receiving it."), unreachable};
    if (person.pushState == PushState::muted)
        return {true, QStringLiteral("Push is on, but every device of theirs is muted right now."),
                unreachable};
    return {true, QStringLiteral("Nothing is routed to them, so a page would go nowhere."), unreachable};
}

// Only a definite true from the board settles the matter at once. With any other value the site
// counts as uncovered just when pagedOnCallNow finds nobody, so one paged person on call is enough
// to return false.
bool OnCallBoardView::siteUncovered(const OnCallBoard &board)
{
    if (board.siteReachable == true)
        return false;
    return pagedOnCallNow(board).empty();
}

namespace {

// What follows "so " about the step a verdict names (by its id, the fix's
// target): where the chain goes after it and what it still tells; "the
// escalation stops here" when the board does not hold that step.
QString afterVerdictStep(const OnCallBoard &board, const CoverageVerdict &verdict)
{
    // With no target there is no step to look for. The guard also keeps a step with an empty id
    // from matching an empty target.
    if (!verdict.fixTarget.isEmpty())
        for (const ChainPolicy &policy : board.policies)
            for (size_t i = 0; i < policy.steps.size(); ++i)
                if (policy.steps[i].id == verdict.fixTarget)
                    return silentStepSequel(board, policy, int(i));
    // A default AfterSilentStep produces the text for a step that was not found on the board.
    return afterSilentStepText(AfterSilentStep{});
}

} // namespace

// The known codes return from inside the switch. Only an unrecognised one leaves it and gets the
// general text at the end, so a new code needs a case of its own to be worded properly.
VerdictCopy OnCallBoardView::_verdictCopy(const CoverageVerdict &verdict, const QString &siteName, bool siteUncovered,
                                          const OnCallBoard &board)
{
    // Looks up the subject of the given kind and falls back to a neutral phrase, so a verdict
    // without that subject still reads as a sentence: "A step reaches nobody".
    const auto label = [&](const char *kind, const char *fallback) {
        const std::optional<CoverageSubject> s = verdict.subject(QLatin1String(kind));
        return s ? s->label : QString::fromUtf8(fallback);
    };
    const QString &S = siteName;
    switch (verdict.code) {
    case CoverageCode::chainEmpty:
        return {QStringLiteral("The escalation chain is empty"),
                label("policy", "the chain") + QStringLiteral(" has no steps, so an alarm at ") + S +
                    QStringLiteral(" would be raised and nobody would be told. The alerting system raises no "
                                   "warning about this on its own.")};
    // The text after "so " comes from afterVerdictStep without a full stop, which is added here.
    case CoverageCode::stepReachesNobody:
        return {label("step", "A step") + QStringLiteral(" reaches nobody"),
                QStringLiteral("This leg of ") + label("policy", "the chain") +
                    QStringLiteral(" has no destination that resolves to a person, so ") +
                    afterVerdictStep(board, verdict) + u'.'};
    case CoverageCode::scheduleEmpty:
        return {label("schedule", "A schedule") + QStringLiteral(" has nobody on it"),
                QStringLiteral(
                    "A step of the chain points at this schedule and nobody is on it, so that leg pages no "
                    "one.")};
    case CoverageCode::noOneOnCall: {
        // The verdict is about one chain (or schedule) where the backend says
        // which; the whole site is named only when nobody is on call there.
        const std::optional<CoverageSubject> policy = verdict.subject(QStringLiteral("policy"));
        const std::optional<CoverageSubject> schedule = verdict.subject(QStringLiteral("schedule"));
        // A policy takes precedence over a schedule when the verdict names both. With neither, the
        // title stays general.
        const std::optional<QString> about = policy     ? std::optional<QString>(policy->label)
                                              : schedule ? std::optional<QString>(schedule->label)
                                                         : std::nullopt;
        const QString title =
            about ? QStringLiteral("Nobody is on call for ") + *about : QStringLiteral("Nobody is on call");
        // Tested before the narrower texts, because saying that others are on call would be wrong
        // while the whole site is uncovered. The title still names the chain or schedule if there
        // is one.
        if (siteUncovered)
            return {title, QStringLiteral("An alarm at ") + S +
                               QStringLiteral(" would not reach anybody right now \u2014 nobody is scheduled.")};
        if (policy)
            return {title, QStringLiteral("An alarm that escalates through ") + policy->label +
                               QStringLiteral(" would not reach anybody right now \u2014 nobody on its chain is on "
                                              "call. Others at ") +
                               S + QStringLiteral(" are on call through other chains.")};
        // Reached only if the verdict has no policy, so this text speaks of a schedule alone.
        if (schedule)
            return {title, QStringLiteral("A step that pages ") + schedule->label +
                               QStringLiteral(" would not reach anybody right now \u2014 nobody on it is on call. "
                                              "Others at ") +
                               S + QStringLiteral(" are on call elsewhere.")};
        return {title, QStringLiteral("An escalation chain at ") + S +
                           QStringLiteral(" would not reach anybody right now \u2014 nobody on it is on call. Others "
                                          "there are on call through other chains.")};
    }
    case CoverageCode::personOnCallUnreachable:
        return {label("person", "Someone") + QStringLiteral(" is on call and cannot be reached"),
                QStringLiteral(
                    "They have no confirmed way to be alerted. Only they can add one: a phone number is "
                    "confirmed by a code sent to that phone, so nobody here can do it for them.")};
    case CoverageCode::methodPendingNeverVerified:
        return {label("person", "Someone") + QStringLiteral(" never finished setting up"),
                QStringLiteral(
                    "A contact method is still waiting for its confirmation code, so nothing is routed to "
                    "it yet.")};
    case CoverageCode::unrecognised:
        break;
    }
    // The body names whatever subjects came with the code, so two subjects labelled A and B give
    // "About: A, B.". The title carries the code's own text, which keeps an unknown warning
    // identifiable.
    QString body;
    if (verdict.subjects.empty()) {
        body =
            QStringLiteral("The alerting system flagged something this build does not have words for yet.");
    } else {
        QStringList labels;
        for (const CoverageSubject &s : verdict.subjects)
            labels << s.label;
        body = QStringLiteral("About: ") + labels.join(QStringLiteral(", ")) + u'.';
    }
    return {QStringLiteral("Coverage warning: ") + verdict.codeText, body};
}

// Finds the repair a verdict row may offer. Each intent needs its own right and a target that the
// board really holds; if either is missing the result is empty and the row stays read-only.
std::optional<OnCallRepair> OnCallBoardView::_repairFor(const OnCallBoard &board, bool canEditChain,
                                                        bool canManage, bool busy,
                                                        const CoverageVerdict &verdict)
{
    // A running write, or a viewer who may not change anything, removes the repairs for all
    // verdicts alike.
    if (busy)
        return std::nullopt;
    // Here the target is the id of a policy, and the repair needs no step because one is to be
    // added.
    if (verdict.fixIntent == QLatin1String("escalation.addStep")) {
        if (!canEditChain)
            return std::nullopt;
        for (const ChainPolicy &p : board.policies)
            if (p.id == verdict.fixTarget)
                return OnCallRepair{OnCallRepairKind::addStep, p.id, {}, {}};
        return std::nullopt;
    }
    // Here the target is the id of a step. The policies are searched for it so that the repair can
    // carry both ids.
    if (verdict.fixIntent == QLatin1String("escalation.addTarget")) {
        if (!canEditChain)
            return std::nullopt;
        for (const ChainPolicy &p : board.policies)
            for (const ChainStep &s : p.steps)
                if (s.id == verdict.fixTarget)
                    return OnCallRepair{OnCallRepairKind::addStepTarget, p.id, s.id, {}};
        return std::nullopt;
    }
    // Depends on the right to manage and not on the right to edit the chain, since the repair
    // touches a schedule.
    if (verdict.fixIntent == QLatin1String("schedule.addPerson")) {
        if (canManage && board.schedule(verdict.fixTarget))
            return OnCallRepair{OnCallRepairKind::addPersonToSchedule, {}, {}, verdict.fixTarget};
        return std::nullopt;
    }
    // An intent not handled above offers no repair, though its warning is still shown.
    return std::nullopt;
}

QString OnCallBoardView::coverageSummary(const std::vector<CoverageVerdict> &verdicts)
{
    const auto blocking =
        std::count_if(verdicts.begin(), verdicts.end(), [](const CoverageVerdict &v) { return v.blocking; });
    // The size is cast to a signed type before the subtraction, so both operands are signed, as
    // countWord expects.
    const auto warnings = qsizetype(verdicts.size()) - blocking;
    QStringList parts;
    if (blocking > 0)
        parts << QString::number(blocking) + QStringLiteral(" blocking");
    if (warnings > 0)
        parts << countWord(warnings, "warning", "warnings");
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString OnCallBoardView::coverageMoreLabel(const std::vector<CoverageVerdict> &folded)
{
    const auto blocking =
        std::count_if(folded.begin(), folded.end(), [](const CoverageVerdict &v) { return v.blocking; });
    const QString n = QString::number(folded.size());
    if (blocking == 0)
        return n + QStringLiteral(" more warnings");
    return n + QStringLiteral(" more \u00B7 ") + QString::number(blocking) + QStringLiteral(" blocking");
}

// Adds the cards to the column from top to bottom, so the order of the calls is the order on the
// page. A board without schedules or rotations gets an explaining card in their place.
QWidget *OnCallBoardView::_onCallContent(const OnCallBoard &board, bool canEditChain, bool canManage,
                                         const QDateTime &now)
{
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("oncall-section"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(spacing().lg));
    const std::shared_ptr<OnCallBoardCards> cardSet = cards();
    // The cards made later read this copy.
    const auto shared = std::make_shared<const OnCallBoard>(board);

    QList<QWidget *> buttons;
    if (canManage) {
        // Disabled while a write runs, and, saying why, while the viewer may not change anything.
        const std::optional<QString> off = actionsOff();
        const auto button = [&](const QString &label, const QString &key, std::function<void()> flow) {
            // No flow means no button at all. This differs from a busy view, where the button
            // stays but is offered without a handler.
            if (!flow)
                return;
            auto *b = new SolvaneButton(label);
            b->setObjectName(key);
            b->setVariant(SolvaneButtonVariant::secondary);
            b->setIcon(kAddGlyph);
            // The flow is moved only if the view is not busy, and the reason for being off is
            // passed along so that the button can state it.
            offerWrite(*b, busy() ? std::function<void()>() : std::move(flow), off);
            buttons << b;
        };
        button(QStringLiteral("New schedule"), QStringLiteral("oncall-new-schedule"),
               cardSet->createSchedule(*this, board));
        button(QStringLiteral("New rotation"), QStringLiteral("oncall-new-rotation"),
               cardSet->createRotation(*this, board));
    }
    column->addWidget(_header(_readStamp(board, now), _readDot(board, now),
                              QStringLiteral("On call at ") + m_siteName, buttons));
    // Stored next to the header built just above, so the remembered board is the one its stamp was
    // read from.
    m_stampBoard = board;
    m_stampWithWindow = true;
    column->addWidget(_coverage(board, canEditChain, canManage));
    column->addWidget(_onCallNow(board));
    if (!board.schedules.empty())
        if (QWidget *week = cardSet->weekCard(*this, board, now))
            column->addWidget(week);
    if (board.schedules.empty())
        column->addWidget(
            _emptyCard(QStringLiteral("SCHEDULES"),
                       QStringLiteral("A schedule is the rota an alarm escalates to. Without one, the "
                                      "chain can only reach named people."),
                       QStringLiteral("No schedules yet")));
    else
        column->addWidget(scheduleGrid(shared, now));
    // The factory may run long after this call has returned, so it copies the rotation and shares
    // the board and card set. It also keeps now, so a card made late tells its times from the same
    // moment as the others.
    for (const BoardRotation &r : board.rotations)
        if (QWidget *card = _deferred(
                {QStringLiteral("rotation-") + r.id, QStringLiteral("rotation"), kRotationGuess, r.name},
                [this, cardSet, shared, r, now] { return cardSet->rotationCard(*this, *shared, r, now); }))
            column->addWidget(card);
    if (board.rotations.empty())
        column->addWidget(_emptyCard(
            QStringLiteral("ROTATIONS"),
            QStringLiteral("A rotation hands the pager from one person to the next on a cadence you set."),
            QStringLiteral("No rotations yet")));
    // Takes up the spare height at the bottom, which keeps the cards together at the top when the
    // content is short.
    column->addStretch(1);
    return content;
}

QWidget *OnCallBoardView::scheduleGrid(const std::shared_ptr<const OnCallBoard> &board, const QDateTime &now)
{
    auto *grid = new QWidget();
    grid->setObjectName(QStringLiteral("oncall-schedules"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(int(spacing().lg));
    layout->setVerticalSpacing(int(spacing().lg));
    // Two columns are used only on the large form factor; otherwise the cards stand in one column.
    const bool twoUp = m_formFactor == SolvaneFormFactor::large;
    const std::shared_ptr<OnCallBoardCards> cardSet = cards();
    int placed = 0;
    for (const BoardSchedule &s : board->schedules) {
        // Made when it comes near the view. The key follows the card through
        // every redraw, so a jump finds it.
        QWidget *keyed = _deferred(
            {QStringLiteral("schedule-") + s.id, QStringLiteral("schedule"), kScheduleGuess, s.name},
            [this, cardSet, board, s, now] { return cardSet->scheduleCard(*this, *board, s, now); }, true);
        keyed->setParent(grid);
        keyed->setObjectName(QStringLiteral("oncall-schedule-") + s.id);
        scheduleKey(s.id).attach(keyed);
        if (twoUp)
            layout->addWidget(keyed, placed / 2, placed % 2, Qt::AlignTop);
        else
            layout->addWidget(keyed, placed, 0, Qt::AlignTop);
        ++placed;
    }
    if (twoUp) {
        // An odd last card keeps its half; the right half stays empty.
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
    }
    // With no schedules the grid is held to zero height, so it takes up no room of its own.
    if (placed == 0)
        grid->setMaximumHeight(0);
    return grid;
}

QWidget *OnCallBoardView::_coverage(const OnCallBoard &board, bool canEditChain, bool canManage)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("COVERAGE"));
    card->setObjectName(QStringLiteral("oncall-coverage"));
    if (board.verdicts.empty()) {
        // The strong claim that somebody will be reached needs a definite true from the board. An
        // empty list of verdicts alone only supports saying that nothing is flagged.
        const bool covered = board.siteReachable == true;
        auto *row = new SolvaneSettingRow(covered ? QStringLiteral("Everything is covered")
                                                  : QStringLiteral("No coverage problems found"));
        row->setObjectName(QStringLiteral("oncall-coverage-clear"));
        row->setKind(SolvaneRowKind::readOnly);
        row->setLeadingGlyph(kCoveredGlyph);
        row->setSubtitle(covered ? QStringLiteral("An alarm at ") + m_siteName +
                                       QStringLiteral(" reaches somebody who can be contacted.")
                                 : QStringLiteral("Nothing on this site\u2019s setup is flagged."));
        card->addRow(row);
        return card;
    }
    card->setDescription(
        QStringLiteral("What the alerting system\u2019s configuration says. Whether a message "
                       "actually landed is a different question \u2014 that is on the alert "
                       "itself."));
    auto *summary =
        new SolvaneTextLabel(coverageSummary(board.verdicts), QStringLiteral("oncall-coverage-summary"),
                             &VorantisTypography::bodySmall, &VorantisColors::textSecondary);
    // The counts sit in the title line, so they cover all verdicts, including those folded away
    // below.
    card->setTitleTrailing(summary);
    for (QWidget *row : _coverageRows(board, canEditChain, canManage, board.verdicts))
        card->addRow(row);
    return card;
}

// Up to three verdicts are shown in full. From four on, the first two stay visible and the others
// go into a fold, so five verdicts give two rows and a fold of three. The order is kept as
// received.
QList<QWidget *> OnCallBoardView::_coverageRows(const OnCallBoard &board, bool canEditChain, bool canManage,
                                                const std::vector<CoverageVerdict> &verdicts)
{
    QList<QWidget *> rows;
    // Puts a divider before each row except the first, so a list neither starts nor ends with one.
    // The rows outside and inside the fold are separate lists and are divided separately.
    const auto addWithDivider = [](QList<QWidget *> &into, QWidget *row) {
        if (!into.isEmpty())
            into << new SolvaneRowDivider();
        into << row;
    };
    if (verdicts.size() < 4) {
        for (const CoverageVerdict &v : verdicts)
            addWithDivider(rows, _verdictRow(board, canEditChain, canManage, v));
        return rows;
    }
    addWithDivider(rows, _verdictRow(board, canEditChain, canManage, verdicts[0]));
    addWithDivider(rows, _verdictRow(board, canEditChain, canManage, verdicts[1]));
    // The branch above has returned for fewer than four, so there are at least two verdicts past
    // this offset.
    const std::vector<CoverageVerdict> folded(verdicts.begin() + 2, verdicts.end());
    auto *body = new QWidget();
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    QList<QWidget *> inner;
    for (const CoverageVerdict &v : folded)
        addWithDivider(inner, _verdictRow(board, canEditChain, canManage, v));
    for (QWidget *w : inner)
        bodyColumn->addWidget(w);
    auto *more = new SolvaneDiscloseRow(coverageMoreLabel(folded), body);
    more->setObjectName(QStringLiteral("oncall-coverage-more"));
    // A rebuild makes a new row, so the open state is read from the view and not from the old
    // widget.
    more->setExpanded(m_state.coverageOpen);
    // The callback belongs to a widget and may be called when the view is gone, so it holds a
    // guard and tests it first.
    const QPointer<OnCallBoardView> self(this);
    more->setOnChanged([self](bool open) {
        if (!self)
            return;
        // Must be stored before the rebuild, because the new fold takes its state from here. In
        // the other order it would come back the way it was before the tap.
        self->m_state.coverageOpen = open;
        self->rebuild();
    });
    addWithDivider(rows, more);
    return rows;
}

// Joins the two halves of a verdict: its words from _verdictCopy and its possible action from
// _repairFor. The row is tappable only if both a repair and a handler for it exist.
QWidget *OnCallBoardView::_verdictRow(const OnCallBoard &board, bool canEditChain, bool canManage,
                                      const CoverageVerdict &verdict)
{
    const VerdictCopy copy = _verdictCopy(verdict, m_siteName, siteUncovered(board), board);
    auto *row = new SolvaneSettingRow(copy.title);
    row->setObjectName(QStringLiteral("oncall-verdict-") + verdict.codeText);
    row->setSubtitle(copy.body);
    row->setValue(verdict.blocking ? QStringLiteral("Blocking") : QStringLiteral("Warning"));
    row->setAttention(true);
    std::function<void()> action;
    // Viewers who may not change anything are treated like a busy view, so their rows still show
    // the warning but offer no repair.
    if (const std::optional<OnCallRepair> repair =
            _repairFor(board, canEditChain, canManage, busy() || actionsOff().has_value(), verdict))
        action = cards()->repair(*this, board, *repair);
    // Tests the handler and not the repair, because the card set may have no flow for a repair
    // that was found. Such a row stays read-only and does not pretend to be tappable.
    if (action) {
        row->setKind(SolvaneRowKind::action);
        row->setOnTap(std::move(action));
    } else {
        row->setKind(SolvaneRowKind::readOnly);
    }
    return row;
}

// Collects plain row data first and creates the widget once at the end. Each person's wording
// comes from onCallNowReading, so status, detail and attention agree with each other.
QWidget *OnCallBoardView::_onCallNow(const OnCallBoard &board)
{
    OnCallCardContent card;
    card.title = QStringLiteral("ON CALL NOW");
    card.description = QStringLiteral("Who an alarm at ") + m_siteName + QStringLiteral(" is escalating to.");
    const std::vector<BoardPerson> people = board.onCallNow();
    // Nobody on call gets a row of its own that asks for attention, so the card is not left empty.
    // The loop below then has nothing to add.
    if (people.empty()) {
        OnCallCardRow row;
        row.key = QStringLiteral("oncall-now-nobody");
        row.row.label = QStringLiteral("Nobody is on call");
        row.row.kind = SolvaneRowKind::readOnly;
        row.row.attention = true;
        row.row.subtitle =
            QStringLiteral("Every schedule this site\u2019s chain points at resolves to no one at this moment.");
        card.rows.push_back(std::move(row));
    }
    for (const BoardPerson &p : people) {
        const OnCallNowReading reading = onCallNowReading(p, board);
        OnCallCardRow row;
        // The key is built from the user id and not from the label, so two people with the same
        // name keep separate rows.
        row.key = QStringLiteral("oncall-now-") + p.goalertUserId;
        row.row.label = p.label;
        row.row.kind = SolvaneRowKind::readOnly;
        // The email is preferred as the source for the avatar, and the label stands in when there
        // is none.
        row.avatar = p.email.value_or(p.label);
        // Rounded up so that a fractional size is not cut off: 31.5 would give 32, where a plain
        // cast gives 31.
        const int avatar = int(std::ceil(spacing().avatar));
        row.row.leading = QSize(avatar, avatar);
        row.row.subtitle = reading.detail;
        row.row.value = reading.status;
        row.row.attention = reading.attention;
        card.rows.push_back(std::move(row));
    }
    auto *widget = new OnCallCard(std::move(card));
    widget->setObjectName(QStringLiteral("oncall-now"));
    return widget;
}

} // namespace vo
