/*
 * Two widgets that draw brand SVGs through art::paint, without a tint so that the pictures keep
 * their own colours. The mark is a square of adjustable size; the lockup has a fixed height and
 * takes its width from the picture. Both have a Fixed size policy, so sizeHint() decides their
 * extent in a layout.
 */
#include "app/design_system/art/vorantis_mark.h"

#include "app/design_system/art/accessible_image.h"
#include "app/design_system/art/svg_art.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace vo {

QString vorantisMarkPath()
{
    return QStringLiteral(":/art/brand/vorantis_mark.svg");
}

QString vorantisLockupPath(bool darkScheme)
{
    return darkScheme ? QStringLiteral(":/art/brand/vorantis_lockup_dark.svg")
                      : QStringLiteral(":/art/brand/vorantis_lockup_light.svg");
}

VorantisMark::VorantisMark(double size, QWidget *parent) : ThemedWidget(parent), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    art::markAsImage(this, QStringLiteral("Vorantis"));
}

void VorantisMark::setMarkSize(double size)
{
    m_size = size;
    updateGeometry();
    update();
}

// Rounded up so that a fractional size is not cut off; a negative size counts as zero.
QSize VorantisMark::sizeHint() const
{
    const int side = int(std::ceil(std::max(0.0, m_size)));
    return {side, side};
}

void VorantisMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box(QRectF(rect()).center() - QPointF(m_size / 2, m_size / 2), QSizeF(m_size, m_size));
    art::paint(p, box, vorantisMarkPath(), std::nullopt);
}

VorantisLockup::VorantisLockup(QWidget *parent) : ThemedWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    art::markAsImage(this, QStringLiteral("Vorantis"));
}

// Without a theme the scheme counts as dark.
bool VorantisLockup::darkScheme() const
{
    const ThemePtr theme = themeOf(this);
    return theme ? theme->isDark : true;
}

// Measured on the dark variant whatever the theme, so a theme change does not alter the size. A
// 120x30 picture gives 112x28; if the picture can't be loaded, the hint is a 28x28 square.
QSize VorantisLockup::sizeHint() const
{
    QSvgRenderer *r = art::renderer(vorantisLockupPath(true));
    const QSizeF picture = r ? QSizeF(r->defaultSize()) : QSizeF(kHeight, kHeight);
    return {int(std::ceil(kHeight * picture.width() / picture.height())), int(kHeight)};
}

// The variant is chosen at each paint, so a repaint is enough to follow a new theme.
void VorantisLockup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    art::paint(p, rect(), vorantisLockupPath(darkScheme()), std::nullopt);
}

} // namespace vo

#include "moc_vorantis_mark.cpp"
