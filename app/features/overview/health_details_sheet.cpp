/*
 * Builds the sheet that explains the plant health figure: the percentage with its counts, how it
 * is computed and what it leaves out, the firing alert rules, and the share of each system group.
 * The sheet listens to five providers, and a change in one of them discards the content and builds
 * it again from current values. Free functions turn counts into wording without touching widgets.
 * Small row widgets place that wording by hand, measuring with the same rules they lay out with,
 * so the two have to be changed together.
 */
#include "app/features/overview/health_details_sheet.h"

#include "app/design_system/color/contrast.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/styled_text.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_timeline.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/group_health.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/reactive/reactive.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo::overview {

namespace {

constexpr int kContributionGap = 6;
constexpr double kHeadlineGap = 10;
constexpr double kGlyphSize = 20;
// A fixed width for the start time, so the names begin at the same x in each row.
constexpr double kClockBox = 72;
constexpr double kBarHeight = 6;
constexpr double kBarRadius = 3;
constexpr double kBarGap = 6;

QString plural(int n, const char *one, const char *many)
{
    // Only 1 takes the singular, so 0 reads "0 warnings".
    return QString::fromUtf8(n == 1 ? one : many);
}

using RunsFor = std::function<std::vector<StyledRun>(const QWidget *self)>;

// Text of styled runs that follows the appearance: its runs are made again
// from the theme whenever it is laid out.
class RunsText final : public ThemedWidget {
public:
    RunsText(RunsFor runs, int maxLines, const QString &key, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_runs(std::move(runs)), m_maxLines(maxLines)
    {
        setObjectName(key);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAccessibleRole(this, QAccessible::StaticText);
        // The runs function is already called here, before the caller may have set a parent, so it
        // must cope with a widget that stands alone. The accessible name is set this once, which
        // suffices as long as the runs vary only in style.
        setAccessibleName(text().plain());
    }

    // Nothing is cached: each measurement and each paint makes the runs and lays them out anew, so
    // a changed theme or text scale cannot leave old sizes behind. The infinite default width
    // gives the text without wrapping, which is what naturalWidth relies on.
    StyledText text(double width = std::numeric_limits<double>::infinity()) const
    {
        StyledText t(m_runs(this), TextScale::of(this), m_maxLines);
        t.layout(width);
        return t;
    }
    QString plain() const { return text().plain(); }
    double naturalWidth() const { return text().naturalWidth(); }

    QSize sizeHint() const override
    {
        const StyledText t = text();
        // Rounded up, since a fraction of a pixel lost could wrap or cut the last word.
        return QSize(int(std::ceil(t.width())), int(std::ceil(t.height())));
    }
    // As tall as one line: the height at a width of 1 (a word a line) would
    // hold the sheet open to thousands of pixels.
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(int(std::ceil(naturalWidth())))); }
    bool hasHeightForWidth() const override { return true; }
    // A layout may ask with a width of 0; the floor of 1 keeps the text layout on a positive
    // width.
    int heightForWidth(int width) const override { return int(std::ceil(text(std::max(1, width)).height())); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Lays out at the current width, the same way heightForWidth measured, so the lines break
        // where the height expects them to.
        text(width()).paint(p, QPointF(0, 0));
    }

private:
    RunsFor m_runs;
    int m_maxLines;
};

// The figure and the counts, side by side and aligned at their bottoms when
// they fit, else one under the other.
class HeadlineRow final : public ThemedWidget {
public:
    HeadlineRow(RunsText *figure, RunsText *counts, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_figure(figure), m_counts(counts)
    {
        setObjectName(QStringLiteral("health-headline"));
        // The row becomes the parent and thus the owner of both texts. No layout manages them;
        // resizeEvent places them.
        figure->setParent(this);
        counts->setParent(this);
    }

    bool besideAt(int width) const
    {
        // Texts of 120 and 200 px need 120 + 10 + 200 = 330 px, so at 329 they go one under the
        // other. Height and placement both ask this method and so agree on the form.
        return m_figure->naturalWidth() + kHeadlineGap + m_counts->naturalWidth() <= width;
    }
    QSize sizeHint() const override
    {
        return QSize(int(std::ceil(m_figure->naturalWidth() + kHeadlineGap + m_counts->naturalWidth())),
                     heightForWidth(10000));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int fh = m_figure->heightForWidth(width);
        const int ch = m_counts->heightForWidth(width);
        return besideAt(width) ? std::max(fh, ch) : int(fh + spacing().xs + ch);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int w = width();
        const int fh = m_figure->heightForWidth(w);
        const int ch = m_counts->heightForWidth(w);
        const int fw = std::min(w, int(std::ceil(m_figure->naturalWidth())));
        if (besideAt(w)) {
            // The shorter text is pushed down by the difference in height: with a figure of 60 and
            // counts of 20, the figure starts at y = 0, the counts at 40, and both end at 60.
            const int h = std::max(fh, ch);
            m_figure->setGeometry(0, h - fh, fw, fh);
            const int x = int(std::ceil(fw + kHeadlineGap));
            m_counts->setGeometry(x, h - ch, w - x, ch);
        } else {
            m_figure->setGeometry(0, 0, fw, fh);
            m_counts->setGeometry(0, int(fh + spacing().xs), w, ch);
        }
    }

private:
    RunsText *m_figure;
    RunsText *m_counts;
};

// One firing alert rule: its glyph, its start time and its name.
class FiringRow final : public ThemedWidget {
public:
    explicit FiringRow(const alerts::Alert &alert, QWidget *parent = nullptr) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("firing-row"));
        // Everything that is not critical is drawn as a warning. Info alerts do not get this far,
        // because firingByOnset drops them.
        const SafetySeverity severity =
            alert.severity == alerts::AlertSeverity::critical ? SafetySeverity::critical : SafetySeverity::warning;
        m_glyph = new SafetyGlyph(severity, !alert.acknowledged, kGlyphSize, this);
        m_glyph->setObjectName(QStringLiteral("firing-glyph"));
        // An unknown start is stored as the epoch, which would otherwise be shown as a believable
        // clock time.
        const QString clock =
            alerts::isKnownTime(alert.startsAt) ? SolvaneFormats::clockTime(alert.startsAt) : QStringLiteral("—");
        m_clock = new RunsText(
            [clock](const QWidget *w) {
                return std::vector<StyledRun>{{clock, voType(w).meta, voColors(w).textSecondary}};
            },
            1, QStringLiteral("firing-clock"), this);
        // Copied, because the runs are made again on later layouts, when the alert passed in may
        // be gone.
        const QString name = alert.alertname;
        m_name = new RunsText(
            [name](const QWidget *w) {
                return std::vector<StyledRun>{{name, voType(w).body, voColors(w).textPrimary}};
            },
            2, QStringLiteral("firing-name"), this);
        setAccessibleName(clock + QStringLiteral(", ") + name);
    }

    SafetyGlyph *glyph() const { return m_glyph; }

    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Takes off the same parts as resizeEvent: at 320 px, 320 - 20 - 72 leaves 228 less the
        // spacing for the name. If the two differed, the name would be measured at one width and
        // wrapped at another.
        const double nameW = std::max(1.0, width - kGlyphSize - spacing().sm - kClockBox);
        // The tallest part decides, but the row never gets lower than the minimum tap target.
        return int(std::ceil(std::max({spacing().minTapTarget, kGlyphSize, double(m_name->heightForWidth(int(nameW))),
                                       double(m_clock->heightForWidth(int(kClockBox)))})));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int h = height();
        m_glyph->setGeometry(0, int((h - kGlyphSize) / 2), int(kGlyphSize), int(kGlyphSize));
        int x = int(kGlyphSize + spacing().sm);
        const int clockH = m_clock->heightForWidth(int(kClockBox));
        m_clock->setGeometry(x, (h - clockH) / 2, int(kClockBox), clockH);
        x += int(kClockBox);
        // Keeps the width positive when the row is narrower than the glyph and the clock together.
        const int nameW = std::max(1, width() - x);
        const int nameH = m_name->heightForWidth(nameW);
        m_name->setGeometry(x, (h - nameH) / 2, nameW, nameH);
    }

private:
    SafetyGlyph *m_glyph;
    RunsText *m_clock;
    RunsText *m_name;
};

QColor toneColor(ContributionTone tone, const QWidget *w)
{
    const VorantisColors &c = voColors(w);
    switch (tone) {
    case ContributionTone::healthy:
        // The ok colour is adapted for text on surfaceVariant, the colour ContributionRow fills
        // its box with. If that fill changes, this argument has to change too. Warning and alarm
        // have text colours of their own in the theme.
        return textGradeOf(c.ok, c.surfaceVariant);
    case ContributionTone::warning:
        return c.warningText;
    case ContributionTone::alarm:
        return c.alarmText;
    case ContributionTone::none:
        break;
    }
    return c.textSecondary;
}

// One system group's share of the figure, or the alert rules over data the
// overview does not chart.
class ContributionRow final : public ThemedWidget {
public:
    ContributionRow(QString title, std::optional<GroupContribution> contribution, ContributionText text,
                    QWidget *parent = nullptr)
        : ThemedWidget(parent), m_contribution(std::move(contribution)), m_text(std::move(text))
    {
        setObjectName(QStringLiteral("contribution-row"));
        setAccessibleRole(this, QAccessible::StaticText);
        // The row speaks for its parts in one sentence, such as "Pumps: healthy, 5 threshold
        // readings".
        setAccessibleName(title + QStringLiteral(": ") + m_text.status + QStringLiteral(", ") + m_text.detail);
        const QString detail = m_text.detail;
        m_title = new RunsText(
            [title](const QWidget *w) {
                return std::vector<StyledRun>{{title, voType(w).title, voColors(w).textPrimary}};
            },
            2, QStringLiteral("contribution-title"), this);
        m_detail = new RunsText(
            [detail](const QWidget *w) {
                return std::vector<StyledRun>{{detail, voType(w).micro, voColors(w).textSecondary}};
            },
            0, QStringLiteral("contribution-detail"), this);
        const QString status = m_text.status;
        const ContributionTone tone = m_text.tone;
        m_status = new RunsText(
            [status, tone](const QWidget *w) {
                return std::vector<StyledRun>{{status, voType(w).title, toneColor(tone, w)}};
            },
            1, QStringLiteral("contribution-status"), this);
        // The parts are hidden from assistive technology, or the same words would be offered a
        // second time next to the row's own name.
        for (QWidget *part : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_detail),
                              static_cast<QWidget *>(m_status)})
            hideFromAccessibility(part);
    }

    const ContributionText &text() const { return m_text; }
    // Also guards the division by counted in paintEvent. The row for uncharted rules has no
    // contribution and so no bar.
    bool hasBar() const { return m_contribution && m_text.counted > 0; }

    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(geometryAt(width).total)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Measuring, placing and painting all go through geometryAt, so the box always fits the
        // texts inside it.
        const Geometry g = geometryAt(width());
        m_title->setGeometry(g.title);
        m_detail->setGeometry(g.detail);
        m_status->setGeometry(g.status);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        const Geometry g = geometryAt(width());
        paintRoundedBox(p, g.box, elevation().radiusPanel, c.surfaceVariant, c.hairlineFaint.value_or(c.hairline),
                        elevation().hairlineWidth);
        if (!hasBar())
            return;
        // The bar lies below the box, in the extra height that geometryAt adds when hasBar holds.
        const QRectF bar(0, g.box.bottom() + kBarGap, width(), kBarHeight);
        QPainterPath clip;
        clip.addRoundedRect(bar, kBarRadius, kBarRadius);
        // The segments are plain rectangles; the clip rounds the two ends of the bar as a whole,
        // whichever segment lies there.
        p.setClipPath(clip);
        p.fillRect(bar, c.track);
        const GroupContribution &gc = *m_contribution;
        double x = bar.left();
        const std::pair<int, QColor> segments[] = {{gc.healthy, c.okDeep}, {gc.warning, c.warning}, {gc.alarm, c.alarm}};
        for (const auto &[count, colour] : segments) {
            if (count <= 0)
                continue;
            // Relies on counted being healthy + warning + alarm of this same contribution, so that
            // the segments fill the bar exactly. With 6, 1 and 1 of 8 on 360 px they are 270, 45
            // and 45 wide, starting at 0, 270 and 315.
            const double w = bar.width() * count / m_text.counted;
            p.fillRect(QRectF(x, bar.top(), w, bar.height()), colour);
            x += w;
        }
    }

private:
    struct Geometry {
        QRectF box;
        QRect title;
        QRect detail;
        QRect status;
        double total = 0;
    };

    Geometry geometryAt(int width) const
    {
        const double pad = spacing().md;
        // The status takes its natural width up to half the row, which leaves room for the title:
        // at 360 px, a status of 300 is held to 180. The title column gets what remains after the
        // padding and the gap.
        const int statusW = std::min(int(std::ceil(m_status->naturalWidth())), std::max(0, width / 2));
        const int columnW = std::max(1, int(width - 2 * pad - spacing().sm - statusW));
        const int titleH = m_title->heightForWidth(columnW);
        const int detailH = m_detail->heightForWidth(columnW);
        const int statusH = m_status->heightForWidth(statusW);
        Geometry g;
        // The taller side sets the box height, title over detail on the left or status on the
        // right.
        const double inner = std::max(double(titleH + detailH), double(statusH));
        g.box = QRectF(0, 0, width, inner + 2 * pad);
        g.title = QRect(int(pad), int(pad), columnW, titleH);
        g.detail = QRect(int(pad), int(pad) + titleH, columnW, detailH);
        g.status = QRect(int(width - pad - statusW), int(pad), statusW, statusH);
        // With a bar the row grows by 6 px of gap and 6 px of bar.
        g.total = g.box.height() + (hasBar() ? kBarGap + kBarHeight : 0);
        return g;
    }

    std::optional<GroupContribution> m_contribution;
    ContributionText m_text;
    RunsText *m_title;
    RunsText *m_detail;
    RunsText *m_status;
};

// Takes pointers to members instead of a finished style and colour, so both are looked up in the
// current theme at each layout. The widget has no parent yet; the caller must hand it to a layout
// or a parent, which then owns it.
RunsText *plainLine(const QString &text, const QString &key, TextStyle VorantisTypography::*style,
                    QColor VorantisColors::*color)
{
    return new RunsText(
        [text, style, color](const QWidget *w) {
            return std::vector<StyledRun>{{text, voType(w).*style, voColors(w).*color}};
        },
        0, key);
}

} // namespace

QString healthCountsText(int healthy, int warning, int critical)
{
    // For example, 12, 1 and 0 give "12 healthy · 1 warning · 0 critical".
    return QStringLiteral("%1 healthy · %2 %3 · %4 critical")
        .arg(healthy)
        .arg(warning)
        .arg(plural(warning, "warning", "warnings"))
        .arg(critical);
}

QString healthExplanationTail(const HealthExplanationInput &in)
{
    // Begins with a dash because rebuild puts the formula in bold in front of it. The sentences
    // that follow are added only when their count is above 0 or their value is set, apart from the
    // closing one.
    QString s = QStringLiteral(" — healthy readings over all counted readings (healthy, warning or critical), "
                               "where warning and critical also include firing alert rules with no charted reading.");
    if (in.noValue > 0) {
        const QString verb = plural(in.noValue, "is", "are");
        // %3 occurs twice and both places are filled by the one verb: 2 gives "2 panels are
        // reporting no value … and are not counted."
        s += QStringLiteral(" %1 %2 %3 reporting no value (unreachable, or not received yet) and %3 not counted.")
                 .arg(in.noValue)
                 .arg(plural(in.noValue, "panel", "panels"), verb);
    }
    if (in.noThresholds > 0) {
        // Four words change with the number: 1 gives "1 reading has no thresholds to grade it
        // against and is not counted."
        s += QStringLiteral(" %1 %2 %3 no thresholds to grade %4 against and %5 not counted.")
                 .arg(in.noThresholds)
                 .arg(plural(in.noThresholds, "reading", "readings"), plural(in.noThresholds, "has", "have"),
                      plural(in.noThresholds, "it", "them"), plural(in.noThresholds, "is", "are"));
    }
    if (in.stale == 1)
        s += QStringLiteral(" 1 stale reading counts at its last value.");
    else if (in.stale > 1)
        s += QStringLiteral(" %1 stale readings count at their last value.").arg(in.stale);
    if (in.unchartedFiring > 0) {
        s += QStringLiteral(" Includes %1 firing alert %2 over data this overview doesn't chart.")
                 .arg(in.unchartedFiring)
                 .arg(plural(in.unchartedFiring, "rule", "rules"));
    }
    if (in.asOfClock)
        s += QStringLiteral(" As of %1 — the last data received.").arg(*in.asOfClock);
    s += QStringLiteral(" These counts cover the readings on this overview. Each dashboard counts every reading on "
                        "that dashboard in its own header, so its numbers can be higher.");
    return s;
}

std::vector<alerts::Alert> firingByOnset(const std::vector<alerts::Alert> &active)
{
    std::vector<alerts::Alert> out;
    for (const alerts::Alert &a : active)
        if (a.severity != alerts::AlertSeverity::info)
            out.push_back(a);
    // An unknown start (the epoch) is no onset at all: those come last.
    std::stable_sort(out.begin(), out.end(), [](const alerts::Alert &a, const alerts::Alert &b) {
        // Known starts come first, then the earlier one, then the name. Two rules that began at
        // the same moment, or two with unknown starts, are therefore ordered by name and do not
        // swap places between rebuilds.
        const bool aKnown = alerts::isKnownTime(a.startsAt);
        const bool bKnown = alerts::isKnownTime(b.startsAt);
        if (aKnown != bKnown)
            return aKnown;
        // Checking aKnown alone is enough, since both flags are equal at this point.
        if (aKnown && a.startsAt != b.startsAt)
            return a.startsAt < b.startsAt;
        return a.alertname < b.alertname;
    });
    return out;
}

ContributionText contributionTextFor(const GroupContribution *contribution, int critical, int warning,
                                     bool uncharted)
{
    ContributionText t;
    // The critical and warning arguments matter only in this branch; for a charted group they are
    // ignored and the counts come from the contribution. A null contribution is worded as
    // uncharted, so callers must filter out groups they could not find.
    if (uncharted || !contribution) {
        t.status = QStringLiteral("%1 critical · %2 %3").arg(critical).arg(warning).arg(plural(warning, "warning", "warnings"));
        // Shown only when at least one rule is unmatched, so no critical rule means there is a
        // warning.
        t.tone = critical >= 1 ? ContributionTone::alarm : ContributionTone::warning;
        t.detail = QStringLiteral("firing alert rules over data this overview doesn't chart");
        return t;
    }
    const GroupContribution &c = *contribution;
    // Stale readings are not added, as they are already among the three grades. This sum is also
    // what the bar is divided by.
    t.counted = c.healthy + c.warning + c.alarm;
    QStringList detail{QStringLiteral("%1 threshold %2").arg(t.counted).arg(plural(t.counted, "reading", "readings"))};
    if (c.stale > 0)
        detail << QStringLiteral("%1 stale").arg(c.stale);
    if (c.noValue > 0)
        detail << QStringLiteral("%1 not reporting").arg(c.noValue);
    if (c.noThresholds > 0)
        detail << QStringLiteral("%1 without thresholds").arg(c.noThresholds);
    t.detail = detail.join(QStringLiteral(" · "));
    if (c.alarm == 0 && c.warning == 0) {
        // Without a graded reading there is nothing to call healthy, so a group with only missing
        // or ungraded readings gets a dash in the neutral tone.
        if (t.counted == 0) {
            t.status = QStringLiteral("—");
            t.tone = ContributionTone::none;
        } else {
            t.status = QStringLiteral("healthy");
            t.tone = ContributionTone::healthy;
        }
        return t;
    }
    QStringList status;
    if (c.alarm > 0)
        status << QStringLiteral("%1 critical").arg(c.alarm);
    if (c.warning > 0)
        status << QStringLiteral("%1 %2").arg(c.warning).arg(plural(c.warning, "warning", "warnings"));
    t.status = status.join(QStringLiteral(" · "));
    // The worse grade gives the colour to the whole status: 1 alarm and 2 warnings read "1
    // critical · 2 warnings" in the alarm tone.
    t.tone = c.alarm > 0 ? ContributionTone::alarm : ContributionTone::warning;
    return t;
}

// ---------------------------------------------------------------------------

HealthDetailsSheet::HealthDetailsSheet(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("health-details-sheet"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_body = new SolvaneModalBody(this);
    m_body->setObjectName(QStringLiteral("health-details-body"));
    m_body->setTitle(QStringLiteral("Plant health"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("health-details-content"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_body->addContent(m_content);
    m_layout->addWidget(m_body);

    // The new value is ignored, because rebuild reads all its inputs from the container. That lets
    // one handler serve providers of different types.
    const auto changed = [this](const auto &) { rebuild(); };
    reactive::listen(container, overviewHeroStateProvider, this, changed, false);
    reactive::listen(container, alarmConditionsProvider, this, changed, false);
    reactive::listen(container, overviewSnapshotProvider, this, changed, false);
    reactive::listen(container, overviewHealthBreakdownProvider, this, changed, false);
    reactive::listen(container, alerts::activeAlertsProvider, this, changed, false);
    // Fills the sheet now, without waiting for a first change.
    rebuild();
}

HealthDetailsSheet::~HealthDetailsSheet() = default;

QSize HealthDetailsSheet::sizeHint() const
{
    return m_body->sizeHint();
}

int HealthDetailsSheet::heightForWidth(int width) const
{
    return m_body->heightForWidth(width);
}

void HealthDetailsSheet::rebuild()
{
    // Taking an item out of the layout passes it to us, but deleting it does not delete its
    // widget, so both are released. A spacer has no widget and needs only the item deleted.
    while (QLayoutItem *item = m_contentLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater acts once control is back in the event loop; until then a widget left
            // visible would show through the new content.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto add = [this](QWidget *w) { m_contentLayout->addWidget(w); };
    const auto gap = [this](double px) { m_contentLayout->addSpacing(int(px)); };
    const VorantisSpacing &sp = spacing();

    const OverviewSnapshotPtr snapshot = m_container.read(overviewSnapshotProvider);
    // Everything below depends on the snapshot, so until there is one the sheet holds this single
    // line.
    if (!snapshot) {
        add(plainLine(QStringLiteral("Plant health is still loading."), QStringLiteral("health-loading"),
                      &VorantisTypography::body, &VorantisColors::textSecondary));
        return;
    }
    const KardelHeroState hero = m_container.read(overviewHeroStateProvider);
    const AlarmConditionsPtr conditionsPtr = m_container.read(alarmConditionsProvider);
    // Missing conditions count as zero healthy, warning and critical readings and no unmatched
    // rules.
    const AlarmConditions conditions = conditionsPtr ? *conditionsPtr : AlarmConditions{};
    const HealthBreakdownPtr breakdown = m_container.read(overviewHealthBreakdownProvider);
    const auto &alertsState = m_container.read(alerts::activeAlertsProvider);
    // Null means that the list is unknown, which is not the same as empty. An error counts as
    // unknown even if an earlier value is still held.
    const std::vector<alerts::Alert> *active = alertsState.hasError() ? nullptr : alertsState.valueOrNull();

    // 1. The figure and the counts.
    const std::optional<QString> figure = KardelHero::percentFigure(hero);
    auto *figureText = new RunsText(
        [figure](const QWidget *w) {
            const VorantisTypography &t = voType(w);
            const VorantisColors &c = voColors(w);
            // Without a figure only a dash is shown, and the percent sign is left off.
            std::vector<StyledRun> runs{{figure.value_or(QStringLiteral("—")), t.figureHero, c.textPrimary}};
            if (figure)
                runs.push_back({QStringLiteral(" %"), t.figureMedium, c.textSecondary});
            return runs;
        },
        1, QStringLiteral("health-figure"));
    auto *counts = plainLine(
        healthCountsText(conditions.healthy, conditions.warning(), conditions.critical()),
        QStringLiteral("health-counts"), &VorantisTypography::meta, &VorantisColors::textSecondary);
    add(new HeadlineRow(figureText, counts));
    gap(sp.lg);

    // 3. What the figure is computed from, and what was left out.
    HealthExplanationInput in;
    // Without a breakdown these counts stay 0, and the explanation leaves out their sentences.
    if (breakdown) {
        in.noValue = breakdown->noValue;
        in.noThresholds = breakdown->noThresholds;
        in.stale = breakdown->stale;
    }
    in.unchartedFiring = int(conditions.unmatchedCritical.size() + conditions.unmatchedWarning.size());
    // The time is named only for a stale snapshot that also knows when its data arrived.
    if (snapshot->isStale && snapshot->staleTimestamp)
        in.asOfClock = SolvaneFormats::clockTime(*snapshot->staleTimestamp);
    const QString tail = healthExplanationTail(in);
    add(new RunsText(
        [tail](const QWidget *w) {
            const VorantisTypography &t = voType(w);
            const VorantisColors &c = voColors(w);
            return std::vector<StyledRun>{
                {QStringLiteral("healthy ÷ (healthy + warning + critical)"), t.body.withWeight(600), c.textPrimary},
                {tail, t.body, c.textSecondary}};
        },
        0, QStringLiteral("health-explanation")));

    // 4-5. The firing alert rules, oldest first.
    gap(sp.lg);
    add(plainLine(QStringLiteral("FIRING, BY ONSET"), QStringLiteral("health-firing-heading"),
                  &VorantisTypography::caption, &VorantisColors::textSecondary));
    gap(sp.sm);
    // Empty as well when the list is unknown, so the loop over it adds no rows; the test of active
    // below chooses the right message.
    const std::vector<alerts::Alert> firing = active ? firingByOnset(*active) : std::vector<alerts::Alert>{};
    if (!active) {
        // Without the alert list nothing can be said about the rules: never "none firing".
        add(plainLine(QStringLiteral("Alerts are unavailable, so firing alert rules can't be listed."),
                      QStringLiteral("health-alerts-unavailable"), &VorantisTypography::body,
                      &VorantisColors::textSecondary));
    } else if (firing.empty()) {
        add(plainLine(QStringLiteral("No alert rules are firing."), QStringLiteral("health-no-firing"),
                      &VorantisTypography::body, &VorantisColors::textSecondary));
    }
    for (const alerts::Alert &a : firing)
        add(new FiringRow(a));

    // 6-8. Each group's share, worst first.
    gap(sp.lg);
    add(plainLine(QStringLiteral("CONTRIBUTION BY SYSTEM · WORST FIRST"), QStringLiteral("health-groups-heading"),
                  &VorantisTypography::caption, &VorantisColors::textSecondary));
    gap(sp.sm);
    if (breakdown && snapshot->dashboard) {
        // Has to be the cached composition the breakdown was made from, because find compares
        // group addresses. The shared pointer keeps the groups alive while the rows are made.
        const std::shared_ptr<const CcGroups> groups =
            composeOverviewCached(m_container, snapshot->dashboard);
        for (const CcGroupPtr &g : promoteGroups(*groups, snapshot.get())) {
            if (!g || g->title.isEmpty())
                continue;
            const GroupContribution *c = breakdown->find(g.get());
            // The breakdown may not know this group. Passing null on would word it as alert rules
            // that are not charted, so the group is skipped.
            if (!c)
                continue;
            add(new ContributionRow(g->title, *c, contributionTextFor(c, 0, 0, false)));
            gap(kContributionGap);
        }
    }
    const int unmatchedCritical = int(conditions.unmatchedCritical.size());
    const int unmatchedWarning = int(conditions.unmatchedWarning.size());
    // These rules belong to no group and come after all of them, whatever their severity.
    if (unmatchedCritical + unmatchedWarning > 0) {
        add(new ContributionRow(QStringLiteral("Not on this overview"), std::nullopt,
                                contributionTextFor(nullptr, unmatchedCritical, unmatchedWarning, true)));
    }
}

QCoro::Task<void> showHealthDetails(QWidget *anchor, reactive::Container &container)
{
    // The builder holds a plain pointer, and the sheet keeps using the container for as long as it
    // is open, so the container must outlive the modal.
    reactive::Container *c = &container;
    ModalBuilder builder = [c](QWidget *parent) -> QWidget * { return new HealthDetailsSheet(*c, parent); };
    // The modal's result is dropped; awaiting it only makes this task last as long as the modal.
    co_await showAdaptiveModal<bool>(anchor, std::move(builder));
}

} // namespace vo::overview

#include "moc_health_details_sheet.cpp"
