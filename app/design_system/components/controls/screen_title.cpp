/*
 * Lays out a screen's heading row: an optional leading control, the title, then an optional
 * control after it and a report action. Changing a control rebuilds the row, and each rebuild ends
 * in a relayout, which also runs on a resize or a theme change. The relayout takes its margins and
 * the compact choice from one pure function of width, gutter and spacing. Controls handed in
 * become children of the row, and replacing one deletes the one before.
 */
#include "app/design_system/components/controls/screen_title.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

namespace vo {

// Sizes are multiples of the theme's smallest step: with a step of 4 the icon is 24, its padding
// 8, the button 40 and the tap target 48.
LeadingSlotMetrics leadingSlotMetricsFor(const VorantisSpacing &spacing)
{
    const double u = spacing.xs;
    LeadingSlotMetrics m;
    m.iconSize = 6 * u;
    m.padding = 2 * u;
    m.side = m.iconSize + 2 * m.padding;
    m.tapTarget = 12 * u; // the padded tap target, 48
    return m;
}

// The empty band between the tap target's edge and the button: (48 - 40) / 2 = 4 with a step of 4.
double ScreenTitle::leadingInkInset(const VorantisSpacing &spacing)
{
    const LeadingSlotMetrics m = leadingSlotMetricsFor(spacing);
    return (m.tapTarget - m.side) / 2;
}

ScreenTitleLayout screenTitleLayoutFor(double width, bool gutter, bool hasLeading,
                                       const VorantisSpacing &spacing)
{
    ScreenTitleLayout l;
    l.formFactor = formFactorFor(width);
    l.gutter = gutter ? spacing.gutterFor(l.formFactor) : 0;
    // The row starts this much further left, so that the button's edge, not its larger tap target,
    // meets the gutter. The gutter caps it, which keeps the left padding from going negative.
    l.leadingInset = hasLeading ? std::min(l.gutter, ScreenTitle::leadingInkInset(spacing)) : 0;
    l.padding = QMarginsF(l.gutter - l.leadingInset, 4 * spacing.xs, l.gutter, 2 * spacing.xs);
    l.compactReport = l.formFactor == SolvaneFormFactor::compact;
    return l;
}

// The title: one line in the large title style, cut with an ellipsis, read
// out as a heading.
class ScreenTitleText final : public ThemedWidget {
public:
    explicit ScreenTitleText(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-screen-title-text"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleRole(this, QAccessible::Heading);
    }

    void setText(const QString &text)
    {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }

    // Measuring, painting and the cut test all come through here, so they agree; the text is laid
    // out afresh each time and picks up the current typography.
    PaintedText laidOut(double width) const
    {
        PaintedText t = PaintedText::forWidget(this, typography().titleLarge, m_text, 1, true);
        t.layout(std::max(0.0, width));
        return t;
    }

    QSize sizeHint() const override
    {
        // Unbounded width gives the whole title's natural size; rounding up keeps a fraction of a
        // pixel from forcing an ellipsis.
        const PaintedText t = laidOut(std::numeric_limits<double>::infinity());
        return QSize(int(std::ceil(t.width())), int(std::ceil(t.height())));
    }
    // With no minimum width the title gives way first in a narrow row.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const PaintedText t = laidOut(width());
        t.paint(p, QPointF(0, (height() - t.height()) / 2), colors().textPrimary);
    }

private:
    QString m_text;
};

// Gives the leading control its icon-button size inside the padded tap target.
class ScreenTitleLeadingSlot final : public ThemedWidget {
public:
    explicit ScreenTitleLeadingSlot(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-screen-title-leading"));
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        applyMetrics();
    }

    void hold(QWidget *control)
    {
        control->setParent(this);
        m_layout->addWidget(control, 0, Qt::AlignCenter);
        m_control = control;
        applyMetrics();
    }

    void applyMetrics()
    {
        const LeadingSlotMetrics m = leadingSlotMetricsFor(spacing());
        setFixedSize(int(m.tapTarget), int(m.tapTarget));
        // The constructor gets here before any control is held; hold() calls again once there is
        // one.
        if (!m_control)
            return;
        m_control->setFixedSize(int(m.side), int(m.side));
        if (auto *button = qobject_cast<QAbstractButton *>(m_control.data()))
            button->setIconSize(QSize(int(m.iconSize), int(m.iconSize)));
    }

protected:
    void appearanceChanged() override
    {
        applyMetrics();
        ThemedWidget::appearanceChanged();
    }

private:
    QHBoxLayout *m_layout;
    QPointer<QWidget> m_control;
};

ScreenTitle::ScreenTitle(const QString &title, QWidget *parent)
    : ThemedWidget(parent), m_text(new ScreenTitleText(this))
{
    setObjectName(QStringLiteral("solvane-screen-title"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    setTitle(title);
    rebuildRow();
}

void ScreenTitle::setTitle(const QString &title)
{
    m_title = title;
    m_text->setText(title);
}

void ScreenTitle::setLeading(QWidget *control)
{
    // Deleting the slot below would destroy this same control along with it, so setting it again
    // must stop here.
    if (control && control == m_leading)
        return;
    if (m_slot) {
        delete m_slot;
        m_slot = nullptr;
    }
    m_leading = control;
    if (control) {
        m_slot = new ScreenTitleLeadingSlot(this);
        m_slot->hold(control);
    }
    rebuildRow();
}

void ScreenTitle::setAfterTitle(QWidget *control)
{
    if (control && control == m_after)
        return;
    delete m_after.data();
    m_after = control;
    if (control)
        control->setParent(this);
    rebuildRow();
}

void ScreenTitle::setGutter(bool gutter)
{
    m_gutter = gutter;
    relayout();
}

void ScreenTitle::setReportAction(QWidget *action, std::function<void(bool compact)> setCompact)
{
    // The same action stays alive and only its callback changes; forgetting the last reported
    // state makes relayout tell the new callback straight away.
    if (action && action == m_report) {
        m_setReportCompact = std::move(setCompact);
        m_reportCompact.reset();
        relayout();
        return;
    }
    delete m_report.data();
    m_report = action;
    m_setReportCompact = action ? std::move(setCompact) : nullptr;
    m_reportCompact.reset();
    if (action)
        action->setParent(this);
    rebuildRow();
}

ScreenTitleLayout ScreenTitle::currentLayout() const
{
    return screenTitleLayoutFor(width(), m_gutter, m_leading != nullptr, spacing());
}

bool ScreenTitle::isTitleCut() const
{
    return m_text->laidOut(m_text->width()).didExceedMaxLines();
}

void ScreenTitle::rebuildRow()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Deletes the layout items only: the widgets remain children of the title and are added again
    // below.
    while (row->count() > 0)
        delete row->takeAt(0);
    if (m_slot)
        row->addWidget(m_slot, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    for (QWidget *w : {m_after.data(), m_report.data()}) {
        if (w) {
            row->addWidget(w, 0, Qt::AlignVCenter);
            // A widget given a new parent is hidden until shown.
            w->show();
        }
    }
    relayout();
}

void ScreenTitle::relayout()
{
    const ScreenTitleLayout l = currentLayout();
    const QMarginsF &pad = l.padding;
    layout()->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), int(pad.bottom()));
    // An empty m_reportCompact differs from both true and false, so the first pass reports; later
    // ones do so only when the form changes. The value is stored before the call, so a relayout
    // set off by the callback does not report it twice.
    if (m_report && m_setReportCompact && m_reportCompact != l.compactReport) {
        m_reportCompact = l.compactReport;
        m_setReportCompact(l.compactReport);
    }
}

void ScreenTitle::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    relayout();
}

void ScreenTitle::appearanceChanged()
{
    relayout();
    ThemedWidget::appearanceChanged();
}

} // namespace vo

#include "moc_screen_title.cpp"
