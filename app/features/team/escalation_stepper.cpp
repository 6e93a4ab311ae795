/*
 * Builds an escalation chain as a vertical stack of rows, each a painted rail segment beside a
 * content widget. The constructor works out when every step starts, has the step card functions
 * compose each box, wraps the card in a tap target and gives it to a RailRow, which places it
 * beside the rail and draws the disc and lines. The static functions turn chain values into
 * wording, part of which becomes the accessible names set here. The stepper itself keeps neither
 * policy nor board, so a changed chain or a later moment needs a new stepper.
 */
#include "app/features/team/escalation_stepper.h"
#include "app/features/team/escalation_step_card.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/team/oncall_time.h"
#include "app/features/team/team_tap_target.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

constexpr char16_t kWaitGlyph = 0xE296;   // hourglass
constexpr char16_t kRepeatGlyph = 0xE146; // repeat

// The rail beside a row's content: a line above the disc, the disc, a line
// down to the row's end. Consecutive rows' lines join.
struct Rail {
    // Also the distance from the row's top to the disc, so it moves the disc down even when the
    // line is not painted.
    double lineAbove = 0; // height of the line above the disc; 0 none
    // Keeps the space above the disc but leaves the line out, so the first disc sits as low in its
    // row as the others.
    bool blankAbove = false;
    double disc = 0;      // diameter
    QString number;       // or a glyph
    std::optional<char16_t> glyph;
    bool lineBelow = true;
};

// One row of the rail. It takes over the content widget as its child, sets it to the right of the
// rail and stretches it to the row's full height, so the rail line and the content end together.
class RailRow final : public ThemedWidget {
public:
    RailRow(Rail rail, QWidget *content, const QString &key, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_rail(std::move(rail)), m_content(content)
    {
        setObjectName(key);
        // Its height follows its width alone: a fixed vertical policy would hold
        // the row to the hint it had before it was first given a width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_content->setParent(this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Content that does not depend on its width is asked for its size hint instead. The width
        // passed on is what remains beside the rail, the same value resizeEvent applies.
        const int content = m_content->hasHeightForWidth() ? m_content->heightForWidth(contentWidth(width))
                                                           : m_content->sizeHint().height();
        // A row is never shorter than its line and disc together, so short content cannot cut the
        // disc off. Rounding up keeps a fractional height from losing its last pixel.
        return std::max(content, int(std::ceil(m_rail.lineAbove + m_rail.disc)));
    }
    // Before the first layout there is no width to measure with, so 400 stands in for it.
    QSize sizeHint() const override { return QSize(400, heightForWidth(width() > 0 ? width() : 400)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int x = int(railWidth() + 4 * spacing().xs);
        m_content->setGeometry(x, 0, contentWidth(width()), height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        const double cx = railWidth() / 2;
        const double lw = spacing().xs / 2;
        if (m_rail.lineAbove > 0 && !m_rail.blankAbove)
            p.fillRect(QRectF(cx - lw / 2, 0, lw, m_rail.lineAbove), c.hairline);
        const QRectF disc(cx - m_rail.disc / 2, m_rail.lineAbove, m_rail.disc, m_rail.disc);
        // Runs to the row's bottom edge. With no spacing between rows in the column, it meets the
        // line above the next disc without a gap.
        if (m_rail.lineBelow)
            p.fillRect(QRectF(cx - lw / 2, disc.bottom(), lw, height() - disc.bottom()), c.hairline);
        p.setPen(QPen(c.hairline, elevation().hairlineWidth));
        p.setBrush(c.surfaceVariant);
        p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        if (m_rail.glyph)
            icons::paintIcon(p, disc, *m_rail.glyph, m_rail.disc * 0.5, c.textSecondary);
        else
            paintTextLine(p, disc, typography().bodyFigure, m_rail.number, c.textPrimary, Qt::AlignCenter);
    }

private:
    // Ten units, the diameter of a step's disc, which therefore fills the rail; the wait disc of
    // seven units is centred in the same width, so all the lines share one axis.
    double railWidth() const { return 10 * spacing().xs; }
    // The rail and a gap of four units come off the width. The clamp keeps a row narrower than
    // those 14 units from asking for a negative width.
    int contentWidth(int width) const { return std::max(0, int(width - railWidth() - 4 * spacing().xs)); }

    Rail m_rail;
    QWidget *m_content;
};

} // namespace

QString EscalationStepper::kindWord(const QString &kind)
{
    if (kind == QLatin1String("user"))
        return QStringLiteral("Person");
    if (kind == QLatin1String("schedule"))
        return QStringLiteral("Schedule");
    if (kind == QLatin1String("rotation"))
        return QStringLiteral("Rotation");
    return QStringLiteral("Other destination");
}

QString EscalationStepper::repeatValue(std::optional<qint64> repeat)
{
    if (!repeat)
        return QStringLiteral("Unknown");
    if (*repeat == 0)
        return QStringLiteral("Never");
    if (*repeat == 1)
        return QStringLiteral("Once");
    return QString::number(*repeat) + QStringLiteral(" times");
}

// An unknown start gives no text at all, and stepLabel then leaves that part out of its sentence.
std::optional<QString> EscalationStepper::atText(std::optional<qint64> startMinute)
{
    if (!startMinute)
        return std::nullopt;
    if (*startMinute == 0)
        return QStringLiteral("Straight away");
    return QStringLiteral("After ") + describeMinutes(int(*startMinute));
}

// The checks run from least to most known: an unreported repeat, then zero, then a chain without
// steps, so the final sentence has a positive step count. Three steps with a repeat of 2 read "It
// runs steps 1–3 again 2 times, then stops escalating."
QString EscalationStepper::repeatExplanation(const ChainPolicy &policy)
{
    if (!policy.repeat)
        return QStringLiteral("The alerting system did not say how often this chain repeats.");
    if (*policy.repeat == 0)
        return QStringLiteral("After the last step, the chain stops escalating.");
    if (policy.steps.empty())
        return QStringLiteral("Nothing to repeat \u2014 the chain has no steps.");
    const qsizetype n = qsizetype(policy.steps.size());
    return QStringLiteral("It runs ") +
           (n == 1 ? QStringLiteral("step 1") : QStringLiteral("steps 1\u2013") + QString::number(n)) +
           QStringLiteral(" again ") +
           (*policy.repeat == 1 ? QStringLiteral("once") : QString::number(*policy.repeat) + QStringLiteral(" times")) +
           QStringLiteral(", then stops escalating.");
}

QString EscalationStepper::stepLabel(int index, const ChainStep &step, std::optional<qint64> startMinute,
                                     bool editable)
{
    QStringList parts{QStringLiteral("Step ") + QString::number(index + 1)};
    if (const std::optional<QString> at = atText(startMinute))
        parts << *at;
    QStringList labels;
    for (const ChainTarget &t : step.targets)
        labels << t.label;
    parts << QStringLiteral("reaches ") + (labels.isEmpty() ? QStringLiteral("nothing") : joinAnd(labels));
    return parts.join(QStringLiteral(", ")) +
           (editable ? QStringLiteral(". Change this step.") : QStringLiteral("."));
}

// The index counts from zero and the wording from one, so the step after index 0 is index + 2,
// "step 2". When last is set there is no next step, and the text points back to step 1.
QString EscalationStepper::waitText(const ChainStep &step, int index, bool last)
{
    const QString wait = step.delayMinutes ? describeMinutes(int(*step.delayMinutes)) : QStringLiteral("an unknown time");
    return QStringLiteral("Waits ") + wait +
           (last ? QStringLiteral(" for an acknowledgement, then starts again from step 1")
                 : QStringLiteral(" for an acknowledgement, then moves to step ") + QString::number(index + 2));
}

// The not-paged case is decided first, so such a person never reads as reachable or as a warning,
// whatever channels the board lists for them.
EscalationStepper::PersonLine EscalationStepper::personLine(const StepPerson &person)
{
    const QString verb = person.direct ? (person.notPaged ? QStringLiteral("is on this step")
                                                          : QStringLiteral("is paged directly"))
                                       : QStringLiteral("is on call now");
    const QString head = person.label + u' ' + verb;
    if (person.notPaged)
        return {head + QStringLiteral(" \u00B7 Demo account \u2014 not paged by design"), Tone::muted};
    // Reachability has three states. An empty optional equals neither true nor false, so it passes
    // both checks and ends as the plain muted line.
    if (person.reachable == true)
        return {head + QStringLiteral(" \u00B7 paged by ") + person.channels.value_or(QStringLiteral("a set-up channel")),
                Tone::reachable};
    if (person.reachable == false)
        return {head + QStringLiteral(" and can\u2019t be reached"), Tone::warning};
    return {head, Tone::muted};
}

std::optional<QString> EscalationStepper::nobodyNote(const ChainStep &step, const StepOnNow &onNow,
                                                     bool reachesNobody)
{
    if (!onNow.people.empty() || reachesNobody)
        return std::nullopt;
    // Only a readable schedule or rotation can have nobody on call at the moment; a step without
    // one gets no note.
    const bool indirect = std::any_of(step.targets.begin(), step.targets.end(), [](const ChainTarget &t) {
        return !t.opaque && (t.kind == QLatin1String("schedule") || t.kind == QLatin1String("rotation"));
    });
    if (!indirect)
        return std::nullopt;
    return onNow.known ? QStringLiteral("Nobody on this step is on call right now")
                       : QStringLiteral("Who is on call on this step right now is unknown");
}

EscalationStepper::EscalationStepper(ChainPolicy policy, const OnCallBoard &board, QDateTime now, Callbacks callbacks,
                                     QWidget *parent)
    : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("escalation-stepper"));
    useHeightForWidth(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const double unit = spacing().xs;
    const double radius = spacing().sm;
    // One entry per step, in the same order, so the loop can index both lists with i.
    const std::vector<std::optional<qint64>> starts = stepStartMinutes(policy);
    const int n = int(policy.steps.size());
    // An unreported repeat counts as no repeat here: no wait row follows the last step, though the
    // repeat box still says the value is unknown.
    const bool repeats = policy.repeat && *policy.repeat > 0;
    for (int i = 0; i < n; ++i) {
        const ChainStep &step = policy.steps[size_t(i)];
        auto *card = new EscalationStepCard(stepCardContent(policy, i, starts[size_t(i)], board, now),
                                            QStringLiteral("step-card"));
        std::function<void()> tap;
        // Without a callback the tap stays empty and the label drops "Change this step". The
        // lambda copies the step because the policy is a constructor parameter and is gone by the
        // time anyone taps.
        if (callbacks.onStep)
            tap = [cb = callbacks.onStep, step, i] { cb(step, i); };
        QWidget *content = teamTapTarget(card, std::move(tap), radius);
        content->setAccessibleName(stepLabel(i, step, starts[size_t(i)], bool(callbacks.onStep)));
        Rail rail{unit, i == 0, 10 * unit, QString::number(i + 1), std::nullopt, true};
        column->addWidget(new RailRow(rail, content, QStringLiteral("step-row-%1").arg(i)));

        // The last step gets a wait only if the chain runs again. Three steps give two wait rows
        // without a repeat and three with one.
        if (i + 1 < n || repeats) {
            const bool last = i + 1 == n;
            auto *text = new EscalationStepCard(waitCardContent(step, i, last), QStringLiteral("wait-text"));
            text->setAccessibleName(text->content().spokenText());
            std::function<void()> waitTap;
            if (callbacks.onWait)
                waitTap = [cb = callbacks.onWait, step] { cb(step); };
            QWidget *wait = teamTapTarget(text, std::move(waitTap), radius);
            // If the tap target handed back is the card itself, the name set above already stands.
            if (wait != text)
                wait->setAccessibleName(text->accessibleName());
            // Half of what the tap target height leaves around the disc goes above it, which
            // centres the disc beside a single-height wait. With a target of 48 and a unit of 4,
            // that is (48 - 28) / 2 = 10.
            Rail waitRail{(spacing().minTapTarget - 7 * unit) / 2, false, 7 * unit, {}, kWaitGlyph, true};
            column->addWidget(new RailRow(waitRail, wait, QStringLiteral("wait-row-%1").arg(i)));
        }
    }
    auto *box = new EscalationStepCard(repeatCardContent(policy), QStringLiteral("repeat-card"));
    std::function<void()> repeatTap = callbacks.onRepeat;
    QWidget *content = teamTapTarget(box, std::move(repeatTap), radius);
    content->setAccessibleName(QStringLiteral("Repeat the whole chain: ") + repeatValue(policy.repeat) +
                               QStringLiteral(". ") + repeatExplanation(policy));
    // The rail ends here, so no line runs below the disc. Without steps there is nothing to join
    // above either, and the disc starts at the top.
    Rail rail{n > 0 ? unit : 0, false, 10 * unit, {}, kRepeatGlyph, false};
    column->addWidget(new RailRow(rail, content, QStringLiteral("repeat-row")));
}

int EscalationStepper::heightForWidth(int width) const
{
    // The layout adds up the rows' own heights for this width, so wrapped text in any card makes
    // the whole stepper taller.
    return layout()->totalHeightForWidth(width);
}

QSize EscalationStepper::sizeHint() const
{
    return layout()->totalSizeHint();
}

} // namespace vo
