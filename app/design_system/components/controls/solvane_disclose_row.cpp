/*
 * Draws a header row whose chevron turns while the content below it grows or shrinks. Activating
 * the header changes nothing by itself: it passes the opposite of the current state to the
 * callback, and the owner answers with setExpanded. That call starts two animations between 0 and
 * 1, one read by the header for the chevron's angle, the other multiplied into the content's
 * height. Each step of the height animation asks for new geometry and lays the row out again.
 */
#include "app/design_system/components/controls/solvane_disclose_row.h"

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <cmath>

namespace vo {
namespace {

constexpr double kChevron = 20;

} // namespace

namespace {

class DiscloseHeader : public SolvaneControl {
public:
    // Keeps a reference to the row's turn animation, so that animation must exist for as long as
    // the header paints.
    DiscloseHeader(const QString &label, const ControlAnimation &turn, QWidget *parent)
        : SolvaneControl(parent), m_label(label), m_turn(turn),
          m_chevron(new KeyedPart(QStringLiteral("solvane-disclose-row-chevron"), this))
    {
        setObjectName(QStringLiteral("solvane-disclose-row-header"));
        setAccessibleName(label);
        setRingRadius(voElevation(this).radiusRow);
    }
    QSize sizeHint() const override
    {
        const double h = std::max(spacing().minTapTarget,
                                  textHeight(typography().body, TextScale::of(this)) + 1.5 * spacing().xs);
        return QSize(200, int(std::ceil(h)));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The same square in which paintEvent turns the chevron; the two must change together.
        m_chevron->place(QRectF(width() - kChevron, (height() - kChevron) / 2, kChevron, kChevron));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &c = colors();
        if (isHovered())
            paintRoundedBox(p, QRectF(rect()), elevation().radiusRow, c.surfaceVariant);
        paintTextLine(p, QRectF(0, 0, width() - kChevron - spacing().xs, height()), typography().body, m_label,
                      c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
        const QPointF centre(width() - kChevron / 2, height() / 2.0);
        p.save();
        p.translate(centre);
        // The origin now lies at the chevron's centre, so it turns in place: 0 points right, 0.5
        // gives 45 degrees, 1 points down.
        p.rotate(90 * m_turn.value());
        icons::paintIcon(p, QRectF(-kChevron / 2, -kChevron / 2, kChevron, kChevron), icons::chevronRight, kChevron,
                         withAlpha(c.textTertiary, 0.7));
        p.restore();
    }

private:
    QString m_label;
    const ControlAnimation &m_turn;
    KeyedPart *m_chevron;
};

} // namespace

SolvaneDiscloseRow::SolvaneDiscloseRow(const QString &label, QWidget *content, QWidget *parent)
    : ThemedWidget(parent), m_label(label), m_body(new QWidget(this)), m_content(content),
      m_turn([this] { m_header->update(); }), m_size([this] { updateGeometry(); resizeEvent(nullptr); })
{
    setObjectName(QStringLiteral("solvane-disclose-row"));
    m_header = new DiscloseHeader(label, m_turn, this);
    m_header->setOnActivate([this] {
        if (m_onChanged)
            m_onChanged(!m_expanded);
    });
    setAccessibleExpanded(m_header, false);
    m_body->setObjectName(QStringLiteral("solvane-disclose-row-body"));
    // The body becomes the content's parent and so its owner; content must not be null.
    content->setParent(m_body);
    content->hide();
    useHeightForWidth(this);
    // Ends a collapse: the content stays mounted until its height has run down and is hidden here.
    // If the row was opened again meanwhile, m_collapsing is already false and nothing happens.
    m_size.setOnFinished([this] {
        if (m_collapsing) {
            m_collapsing = false;
            applyContentState();
        }
    });
    applyContentState();
}

void SolvaneDiscloseRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    setAccessibleExpanded(m_header, expanded);
    const QEasingCurve ease = motion().curve();
    m_turn.animateTo(expanded ? 1 : 0, voMotion(this).fast, ease);
    const bool animate = ControlAnimation::animationsEnabled();
    // Must be set before applyContentState, which reads it through contentMounted. Without
    // animations the content is hidden at once.
    m_collapsing = !expanded && animate;
    applyContentState();
    m_size.animateTo(expanded ? 1 : 0, motion().standard, ease);
}

bool SolvaneDiscloseRow::contentMounted() const { return m_expanded || m_collapsing; }

void SolvaneDiscloseRow::applyContentState()
{
    m_content->setVisible(contentMounted());
    // While collapsing the content stays for the animation but takes no focus and is not read.
    m_content->setEnabled(m_expanded);
    if (m_expanded)
        m_content->setProperty("voHidden", QVariant());
    else
        hideFromAccessibility(m_content);
    updateGeometry();
    resizeEvent(nullptr);
}

double SolvaneDiscloseRow::bodyHeight(double width) const
{
    if (!contentMounted())
        return 0;
    const int full = heightAtWidth(m_content, int(width));
    // Content 200 high at a value of 0.25 gives a body of 50.
    return full * m_size.value();
}

int SolvaneDiscloseRow::heightForWidth(int width) const
{
    return m_header->sizeHint().height() + int(std::ceil(bodyHeight(width)));
}

QSize SolvaneDiscloseRow::sizeHint() const { return sizeAtWidth(this, 320); }

// Also called directly with a null event to lay the row out again, so the event must not be read.
void SolvaneDiscloseRow::resizeEvent(QResizeEvent *)
{
    const int hh = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, width(), hh);
    const int bh = int(std::ceil(bodyHeight(width())));
    m_body->setGeometry(0, hh, width(), bh);
    const int full = heightAtWidth(m_content, width());
    // Anchored at the top: the content keeps its full height and is clipped by the body.
    m_content->setGeometry(0, 0, width(), full);
    // Without a parent no layout applies the new height, so the row resizes itself. Once the
    // height matches, the nested resize event goes no further.
    if (height() != hh + bh && parentWidget() == nullptr)
        resize(width(), hh + bh);
}

} // namespace vo

#include "moc_solvane_disclose_row.cpp"
