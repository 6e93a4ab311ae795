// What sits over the alerts list or in its place: the new-criticals chip, the
// arrival banner, the notice over a list no longer current and the skeleton.
#include "app/features/alert_screens/alert_list_rows.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vo::alert_screens {

// ---- the chip

NewCriticalChip::NewCriticalChip(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("alerts-new-critical-chip"));
    setAccessibleRole(this, QAccessible::Button);
    setRingOffset(2);
}

void NewCriticalChip::set(int count, std::function<void()> onTap)
{
    // Compared before m_count is overwritten, so the flag passed with the spoken label is true
    // only when the number really differs from the last one.
    const bool changed = count != m_count;
    m_count = count;
    setOnActivate(std::move(onTap));
    setSpokenLabel(this, newCriticalChipSpokenLabel(count), changed);
    // The width in sizeHint comes from the count's text, so a layout has to ask for it again after
    // each change.
    updateGeometry();
    update();
}

QSize NewCriticalChip::sizeHint() const
{
    // The extra 40 is the 20 px that paintEvent takes off each side before drawing the text. Both
    // sides are rounded up, so a text 120.3 wide gives a chip 161 wide and isn't squeezed by a
    // fraction of a pixel.
    const double w =
        textWidth(typography().labelStrong, newCriticalChipText(m_count), TextScale::of(this)) + 40;
    return QSize(int(std::ceil(w)), int(std::ceil(spacing().minTapTarget)));
}

void NewCriticalChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const QRectF box(rect());
    // Pressed is tested first, since a chip under the pointer can be pressed and hovered at once
    // and the stronger mix has to win.
    const QColor fill = isPressed()   ? mixColor(c.alarm, c.onAccent, 0.15)
                        : isHovered() ? mixColor(c.alarm, c.onAccent, 0.08)
                                      : c.alarm;
    // A radius of half the height makes the ends full half circles at whatever height the chip is
    // given.
    paintRoundedBox(p, box, box.height() / 2, fill);
    paintTextLine(p, box.adjusted(20, 0, -20, 0), typography().labelStrong, newCriticalChipText(m_count),
                  c.onAccent, Qt::AlignCenter, TextScale::of(this));
}

// ---- the banner

ArrivalBanner::ArrivalBanner(std::function<void()> onDismiss, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("alerts-arrival-banner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_dismiss = new SolvaneControl(this);
    m_dismiss->setObjectName(QStringLiteral("alerts-arrival-dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    setAccessibleRole(m_dismiss, QAccessible::Button);
    m_dismiss->setOnActivate(std::move(onDismiss));
    m_dismiss->setRingRadius(16);
    // The banner's own paintEvent draws this control's hover and press look, so the banner has to
    // see the control's events too.
    m_dismiss->installEventFilter(this);
}

void ArrivalBanner::set(const std::optional<alerts::Alert> &alert, double margin)
{
    m_text = arrivalBannerText(alert);
    m_margin = margin;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

QRectF ArrivalBanner::boxRect() const
{
    // The box keeps 4 px free above and below and the margin at each side: a 400 by 48 banner with
    // margin 16 has a 368 by 40 box. The clamps stop a very small widget from giving a negative
    // size.
    return QRectF(m_margin, 4, std::max(0.0, width() - 2 * m_margin), std::max(0.0, height() - 8.0));
}

QSize ArrivalBanner::sizeHint() const
{
    // The line is never lower than the 32 px dismiss control. Of the 16 px added, 8 lie outside
    // the box (see boxRect) and 8 inside it, so a 20 px text gives 48 in all and leaves the
    // control 4 px above and below.
    const double line = std::max(textHeight(typography().bodySmall, TextScale::of(this)), 32.0);
    return QSize(400, int(std::ceil(line + 8 + 8)));
}

QSize ArrivalBanner::minimumSizeHint() const
{
    // A minimum width of 0 lets the banner shrink below the 400 it prefers, while the height stays
    // as in sizeHint.
    return QSize(0, sizeHint().height());
}

void ArrivalBanner::resizeEvent(QResizeEvent *)
{
    const QRectF box = boxRect();
    // The control sits 4 px inside the box's right edge, centred in height. With a 400 by 48
    // banner and margin 16 the box ends at 384, so the control runs from 348 to 380, starting at y
    // 8.
    m_dismiss->setGeometry(
        QRectF(box.right() - 4 - 32, box.top() + (box.height() - 32) / 2, 32, 32).toAlignedRect());
}

void ArrivalBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const QRectF box = boxRect();
    // Drawn half a pixel inwards, so that a one pixel border centred on this edge falls within the
    // box.
    paintRoundedBox(p, box.adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusPanel, c.surfaceVariant,
                    c.border, elevation().hairlineWidth);
    const double glyph = 16;
    icons::paintIcon(p, QRectF(box.left() + 12, box.top() + (box.height() - glyph) / 2, glyph, glyph),
                     icons::attention, glyph, c.accent);
    const double x = box.left() + 12 + glyph + 8;
    // The text stops 40 px before the box's right edge: 36 for the dismiss control and its gap, 4
    // more to keep clear of it. With margin 16 and width 400 it runs from 52 to 344.
    paintTextLine(p, QRectF(x, box.top(), std::max(0.0, box.right() - 40 - x), box.height()),
                  typography().bodySmall, m_text, c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter,
                  TextScale::of(this));
    // The cross is painted where the control lies, so the mark and the area that takes the click
    // stay together.
    const QRectF cross = m_dismiss->geometry();
    if (m_dismiss->isPressed() || m_dismiss->isHovered())
        paintRoundedBox(p, cross, cross.height() / 2,
                        withAlpha(c.textPrimary, m_dismiss->isPressed() ? 0.12 : 0.06));
    icons::paintIcon(p, cross, icons::cross, 16, c.textSecondary);
}

// ---- the notice over a list that is no longer current

AlertsStaleNotice::AlertsStaleNotice(std::function<void()> onRetry, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("alerts-stale-notice"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(int(spacing().md));
    auto *text = new QVBoxLayout;
    text->setSpacing(int(spacing().xs));
    m_failure = new SolvaneTextLabel(QString(), QStringLiteral("alerts-load-failed"),
                                     &VorantisTypography::bodySmall, &VorantisColors::textPrimary, this);
    m_note = new SolvaneTextLabel(QString(), QStringLiteral("alerts-stale-note"),
                                  &VorantisTypography::caption, &VorantisColors::textSecondary, this);
    for (QLabel *l : {m_failure, m_note}) {
        // A QLabel otherwise guesses the format, and a failure text that happens to contain markup
        // would be shown as rich text.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        text->addWidget(l);
    }
    // The stretch gives the spare width to the two labels, and the button keeps its own.
    row->addLayout(text, 1);
    auto *retry = new SolvaneButton(QStringLiteral("Try again"), this);
    retry->setObjectName(QStringLiteral("alerts-retry"));
    retry->setVariant(SolvaneButtonVariant::secondary);
    retry->setOnPressed(std::move(onRetry));
    m_retry = retry;
    row->addWidget(retry, 0, Qt::AlignVCenter);
}

void AlertsStaleNotice::set(const QString &failure, const QString &note, double margin)
{
    m_failure->setText(failure);
    m_note->setText(note);
    m_margin = margin;
    // Inside the box: 12 px, and room for the attention mark on the left.
    layout()->setContentsMargins(int(margin) + 12 + 16 + 8, 4 + 10, int(margin) + 12, 4 + 10);
    setAccessibleName(failure + u' ' + note);
    update();
}

QString AlertsStaleNotice::failureText() const
{
    return m_failure->text();
}

QString AlertsStaleNotice::noteText() const
{
    return m_note->text();
}

void AlertsStaleNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const QRectF box(m_margin, 4, std::max(0.0, width() - 2 * m_margin), std::max(0.0, height() - 8.0));
    paintRoundedBox(p, box.adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusPanel, c.surfaceVariant,
                    c.warning, elevation().hairlineWidth);
    const double glyph = 16;
    // Placed from the top, not centred, so the mark stays beside the first line when the labels
    // wrap. It starts 2 px below the top of the text area.
    icons::paintIcon(p, QRectF(box.left() + 12, box.top() + 10 + 2, glyph, glyph), icons::attention, glyph,
                     c.warning);
}

// ---- the placeholder

namespace {

struct SkeletonBar {
    // A fraction of the width left after the padding and, where there is one, the square.
    double widthShare;
    double height;
};

struct SkeletonBox {
    QString key;
    double height;
    bool square; // a 48 px square first
    std::vector<SkeletonBar> bars;
    // The gap below the box, before the next one.
    double after;
};

// Built once, on the first call. The constructor, place and paintEvent walk this same list, so an
// index means the same box in all three. Both rows share one key, and so one object name.
const std::vector<SkeletonBox> &skeletonBoxes()
{
    static const std::vector<SkeletonBox> boxes{
        {QStringLiteral("alerts-skeleton-hero"), 120, true, {{0.5, 14}, {0.8, 10}}, 16},
        {QStringLiteral("alerts-skeleton-focus"), 180, false, {{0.3, 10}, {0.7, 20}, {0.5, 32}}, 16},
        {QStringLiteral("alerts-skeleton-row"), 72, false, {{0.6, 14}, {0.9, 10}, {0.4, 10}}, 8},
        {QStringLiteral("alerts-skeleton-row"), 72, false, {{0.6, 14}, {0.9, 10}, {0.4, 10}}, 8},
    };
    return boxes;
}

} // namespace

AlertsSkeleton::AlertsSkeleton(double inset, QWidget *parent) : ThemedWidget(parent), m_inset(inset)
{
    setObjectName(QStringLiteral("alerts-skeleton"));
    setAccessibleName(QStringLiteral("Loading alerts"));
    // The markers give each box a named widget and a geometry but draw nothing themselves. They
    // are added in list order, because place and paintEvent find them by index.
    for (const SkeletonBox &b : skeletonBoxes()) {
        auto *marker = new QWidget(this);
        marker->setObjectName(b.key);
        marker->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_boxes << marker;
    }
}

void AlertsSkeleton::setInset(double inset)
{
    m_inset = inset;
    // A new inset doesn't resize the widget, so no resizeEvent would come to move the markers.
    place();
    update();
}

void AlertsSkeleton::resizeEvent(QResizeEvent *)
{
    place();
}

void AlertsSkeleton::place()
{
    double y = 4;
    const auto &boxes = skeletonBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        m_boxes[int(i)]->setGeometry(
            QRectF(m_inset, y, std::max(0.0, width() - 2 * m_inset), boxes[i].height).toAlignedRect());
        // Boxes are stacked from y 4 by height and gap, which puts the four tops at 4, 140, 336
        // and 416.
        y += boxes[i].height + boxes[i].after;
    }
}

void AlertsSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const QColor bar = withOpacity(c.inactive, 0.35);
    const double pad = spacing().cardPadding;
    const auto &boxes = skeletonBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // The outline follows the marker's geometry, so place has to run before this for the boxes
        // to show in the right spot.
        const QRectF box = QRectF(m_boxes[int(i)]->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintRoundedBox(p, box, elevation().radiusCard, QColor(Qt::transparent), c.border, elevation().hairlineWidth);
        const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
        double x = inner.left();
        double y = inner.top();
        if (boxes[i].square) {
            paintRoundedBox(p, QRectF(x, y, 48, 48), 4, bar);
            // Moves the bars to the right of the square; the width below is then measured from
            // here.
            x += 48 + spacing().lg;
        }
        const double w = std::max(0.0, inner.right() - x);
        for (const SkeletonBar &b : boxes[i].bars) {
            // Bars are left-aligned and 10 px apart. With 300 px left, the hero's bars are 150 and
            // 240 wide, the second starting 24 px below the first.
            paintRoundedBox(p, QRectF(x, y, w * b.widthShare, b.height), 4, bar);
            y += b.height + 10;
        }
    }
}

} // namespace vo::alert_screens
