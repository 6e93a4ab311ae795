/*
 * Shows a brand mark over a line that is uncovered from left to right while an animation runs from
 * 0 to 1. Each animation step passes its value to the line, which repaints only if its visible
 * width in whole pixels changed. The line is rendered once into a pixmap that is dropped on a
 * resize or a change of appearance. Showing the screen, a new appearance and a switch of the
 * animation setting all lead to the same method, which decides whether to animate or jump to the
 * end.
 */
#include "app/features/auth/splash_screen.h"

#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/theme/ui_context.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

// The look must be callable, as painting calls it without a check.
HeartbeatLine::HeartbeatLine(const QString &key, QSize size, Look look, QWidget *parent)
    : ThemedWidget(parent), m_size(size), m_look(std::move(look))
{
    setObjectName(key);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(size.height());
}

void HeartbeatLine::setReveal(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int before = revealedWidth();
    m_reveal = fraction;
    if (revealedWidth() != before) // reclip only when the visible part changes
        update();
}

// At a width of 200, a reveal of 0.5 gives 100 pixels; 0.501 gives 100.2, which still rounds to
// 100 and causes no repaint.
int HeartbeatLine::revealedWidth() const
{
    return int(std::round(width() * m_reveal));
}

void HeartbeatLine::resizeEvent(QResizeEvent *event)
{
    m_cache = QPixmap();
    ThemedWidget::resizeEvent(event);
}

void HeartbeatLine::appearanceChanged()
{
    m_cache = QPixmap();
    ThemedWidget::appearanceChanged();
}

void HeartbeatLine::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels: 200 by 40 at a ratio of 2 becomes 400 by 80. Setting
    // the ratio on it keeps the painting below in widget coordinates. It is filled even while
    // nothing is revealed.
    if (m_cache.isNull()) {
        m_cache = QPixmap(size() * dpr);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter cp(&m_cache);
        cp.setRenderHint(QPainter::Antialiasing);
        m_look(this).paint(cp, QSizeF(size()));
    }
    const int w = revealedWidth();
    if (w <= 0)
        return;
    QPainter p(this);
    p.setClipRect(QRect(0, 0, w, height()));
    p.drawPixmap(0, 0, m_cache);
}

SplashScreen::SplashScreen(QWidget *parent)
    : ThemedWidget(parent), m_draw([this] {
          // m_line is still null while the animation member is being constructed, as the line is
          // created in the body.
          if (m_line)
              m_line->setReveal(m_draw.value());
      })
{
    setObjectName(QStringLiteral("solvane-splash"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    const auto &sp = spacing();
    auto *mark = new VorantisMark(sp.splashMark, this);
    mark->setObjectName(QStringLiteral("solvane-splash-mark"));
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addSpacing(int(sp.lg));
    const QSize lineSize(int(sp.splashLineWidth), int(sp.splashLineHeight));
    m_line = new HeartbeatLine(
        QStringLiteral("solvane-splash-line"), lineSize,
        [](const QWidget *w) {
            // A theme without a glow gets a blur of 0.
            const auto &glow = voEffects(w).signalEmphasis.glow;
            return KardelLinePainter{0.7, 1, voColors(w).accent, glow ? glow->blur : 0.0, 0};
        },
        this);
    m_line->setFixedWidth(lineSize.width());
    m_line->setReveal(0);
    layout->addWidget(m_line, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(&UiContext::current(), &UiContext::animationsDisabledChanged, this,
            [this](bool) { dependenciesChanged(); });
}

void SplashScreen::dependenciesChanged()
{
    if (UiContext::current().animationsDisabled()) {
        m_draw.jumpTo(1);
        return;
    }
    // Starts only from a value of 0 at rest, so showing the screen again neither restarts a
    // running reveal nor repeats a finished one.
    if (!m_draw.isRunning() && m_draw.value() == 0)
        m_draw.animateTo(1, kRevealDuration, QEasingCurve(QEasingCurve::OutCubic));
}

void SplashScreen::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    dependenciesChanged();
}

void SplashScreen::appearanceChanged()
{
    dependenciesChanged();
    ThemedWidget::appearanceChanged();
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
}

} // namespace vo

#include "moc_splash_screen.cpp"
