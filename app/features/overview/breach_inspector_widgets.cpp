/*
 * Implements the inspector's leaf widgets and hands them out through factory functions as plain
 * QWidget pointers, which keeps the concrete classes private. The text and the statistics wrap
 * depend on their width: each has one layout helper that serves both its height-for-width answer
 * and its painting or placing, so the reserved height matches what appears. Theme metrics and the
 * text scale are read again at each layout or paint instead of being stored. The fading holder and
 * the button keep only the little state they need, an animation and a severity flag.
 */
#include "app/features/overview/breach_inspector_widgets.h"

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/themed_widget.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace vo::overview::inspector {

namespace {

// Plain text in runs of styles and colours; at most `maxLines` lines, or
// scaled down to one line that fits.
class InspectorText final : public ThemedWidget {
public:
    InspectorText(const QString &key, std::vector<StyledRun> runs, int maxLines, bool fitOneLine,
                  QWidget *parent)
        : ThemedWidget(parent), m_runs(std::move(runs)), m_maxLines(maxLines), m_fit(fitOneLine)
    {
        setObjectName(key);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The runs are joined without separators, so any space between two of them must be part of
        // their text. The result also serves as the accessible name.
        QString plain;
        for (const StyledRun &r : m_runs)
            plain += r.text;
        m_plain = plain;
        setAccessibleName(plain);
    }
    QString text() const { return m_plain; }
    bool hasHeightForWidth() const override { return true; }
    // Rounded up, as a fraction of a pixel cut off would clip the last line.
    int heightForWidth(int width) const override { return int(std::ceil(laidOut(width).second)); }
    QSize sizeHint() const override
    {
        StyledText t(m_runs, TextScale::of(this), m_fit ? 1 : m_maxLines);
        // A huge width stands for no limit, so the hint is the natural width of the text without
        // wrapping.
        t.layout(std::numeric_limits<double>::max() / 4);
        return {int(std::ceil(t.naturalWidth())), int(std::ceil(t.height()))};
    }
    // The width may shrink to nothing, while the minimum height follows the current width, so
    // narrowing the widget makes it ask for more height when the text wraps.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto [text, height, scale] = laid(width());
        Q_UNUSED(height);
        // The text was laid out at its natural size, so the painter is scaled to bring it down to
        // the widget's width; without fitting the scale is 1.
        p.scale(scale, scale);
        text->paint(p, QPointF(0, 0));
    }

private:
    struct Laid {
        std::shared_ptr<StyledText> text;
        double height;
        double scale;
    };
    // Lays the text out afresh for a width. The height returned is the one on screen, after
    // scaling, while the StyledText itself stays unscaled and must be painted with the returned
    // scale.
    Laid laid(int width) const
    {
        const int lines = m_fit ? 1 : m_maxLines;
        auto t = std::make_shared<StyledText>(m_runs, TextScale::of(this), lines);
        if (m_fit) {
            t->layout(std::numeric_limits<double>::max() / 4);
            const double natural = t->naturalWidth();
            // Text is only ever shrunk: 200 px of text in 150 px gives 0.75, and a 20 px line then
            // takes 15 px, while text that already fits keeps 1. The check on natural also avoids
            // dividing by zero for empty text.
            const double scale =
                natural > width && natural > 0 ? std::max(0.0, double(width)) / natural : 1.0;
            return {t, t->height() * scale, scale};
        }
        // A widget not yet laid out can have width 0, so at least one pixel is passed on.
        t->layout(std::max(1, width));
        return {t, t->height(), 1.0};
    }
    std::pair<int, double> laidOut(int width) const
    {
        const Laid l = laid(width);
        return {width, l.height};
    }

    std::vector<StyledRun> m_runs;
    int m_maxLines;
    bool m_fit;
    QString m_plain;
};

// A text that fades in when first shown, and stays at full opacity after.
class FadeInOnce final : public QWidget {
public:
    FadeInOnce(QWidget *child, bool animate, std::chrono::milliseconds duration, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("breach-inspector-back-inside"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
        // Without a fade the opacity is left alone, and opacity() reports 1 because no effect is
        // attached.
        if (!animate || duration.count() <= 0)
            return;
        setFadeOpacity(this, 0);
        // The callback reads m_anim, so the animation is stored first and started in a separate
        // step. The fade begins on construction.
        m_anim = std::make_unique<ControlAnimation>([this] { setFadeOpacity(this, m_anim->value()); }, 0);
        m_anim->animateTo(1, duration, QEasingCurve(QEasingCurve::OutCubic));
        // If the animation did not start, no further step would raise the opacity from 0 and the
        // child would stay invisible.
        if (!m_anim->isRunning())
            setFadeOpacity(this, 1);
    }
    double opacity() const
    {
        // Reads the opacity back from the attached effect; no effect means the widget is drawn
        // normally.
        auto *e = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        return e ? e->opacity() : 1.0;
    }

private:
    std::unique_ptr<ControlAnimation> m_anim;
};

// "Open panel": outlined in the severity's colour.
class OpenPanelButton final : public SolvaneControl {
public:
    explicit OpenPanelButton(bool critical, QWidget *parent) : SolvaneControl(parent), m_critical(critical)
    {
        setObjectName(QStringLiteral("breach-inspector-open-panel"));
        setAccessibleName(QStringLiteral("Open panel"));
        setAccessibleRole(this, QAccessible::Button);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // An empty action makes the button inert and reports it as disabled to assistive technology;
    // passing a new one later switches it back.
    void setEnabledAction(std::function<void()> action)
    {
        // Read before the move below, which may leave action empty.
        const bool enabled = bool(action);
        setOnActivate(std::move(action));
        setAccessibleDisabled(this, !enabled);
        update();
    }
    QSize sizeHint() const override
    {
        const VorantisSpacing &sp = spacing();
        const QFontMetricsF fm(typography().labelStrong.font(TextScale::of(this)));
        // The label gets a large gap on either side, but the button is never narrower than twice
        // its height.
        const double w = std::max(sp.controlHeight * 2, fm.horizontalAdvance(label()) + sp.lg * 2);
        return {int(std::ceil(w)), int(std::ceil(sp.controlHeight))};
    }
    static QString label() { return QStringLiteral("Open panel"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        const bool enabled = isActivatable();
        QColor text = m_critical ? c.alarmText : c.warningText;
        QColor border = m_critical ? c.alarm : c.warning;
        // Without an action the severity colours give way to neutral ones, so the button does not
        // call for attention it cannot answer.
        if (!enabled) {
            text = c.textTertiary;
            border = c.border;
        }
        const double bw = elevation().borderWidth * 1.5;
        // The pen is centred on the path, so the box is inset by half its width to keep the stroke
        // inside the widget. A 1 px token gives a 1.5 px border and an inset of 0.75.
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        // The hover tint is the border colour at 8 percent, doubled to 16 while pressed, and it is
        // painted first so that the border and label stay on top.
        if (enabled && (isHovered() || isPressed()))
            paintRoundedBox(p, box, elevation().radiusControl, withAlpha(border, isPressed() ? 0.16 : 0.08));
        QPen pen(border, bw);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, elevation().radiusControl, elevation().radiusControl);
        p.setFont(typography().labelStrong.font(TextScale::of(this)));
        p.setPen(text);
        p.drawText(QRectF(rect()), Qt::AlignCenter, label());
    }

private:
    bool m_critical;
};

// Statistics in wrapping lines, 20 px apart in a line and 8 px between lines.
class StatWrap final : public ThemedWidget {
public:
    explicit StatWrap(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("breach-inspector-stats"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Takes ownership through the parent and keeps the order of calls as the order of display.
    // Geometry is assigned only in resizeEvent, so statistics belong in the wrap before it is laid
    // out.
    void add(QWidget *stat)
    {
        stat->setParent(this);
        m_stats << stat;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(arranged(width).size.height())); }
    QSize sizeHint() const override
    {
        // With the largest width a widget can have, the statistics normally fall on one line,
        // which is the preferred shape.
        const WrapLayout w = arranged(QWIDGETSIZE_MAX);
        return w.size.toSize();
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        ThemedWidget::resizeEvent(e);
        const WrapLayout w = arranged(width());
        for (int i = 0; i < m_stats.size() && i < w.rects.size(); ++i)
            m_stats[i]->setGeometry(w.rects[i].toRect());
    }

private:
    // Measures each statistic by its size hint and wraps the results at the given width. The size
    // hints and resizeEvent both go through here, so they agree on where lines break.
    WrapLayout arranged(int width) const
    {
        QList<QSizeF> sizes;
        for (QWidget *s : m_stats)
            sizes << QSizeF(s->sizeHint());
        const VorantisSpacing &sp = spacing();
        WrapLayout w = wrapLayout(sizes, width, sp.xs * 5, sp.sm, false);
        // Lines start at the left edge.
        return w;
    }
    QList<QWidget *> m_stats;
};

} // namespace

QWidget *styledText(const QString &key, std::vector<StyledRun> runs, int maxLines, bool fitOneLine,
                    QWidget *parent)
{
    return new InspectorText(key, std::move(runs), maxLines, fitOneLine, parent);
}

QWidget *gap(double px, QWidget *parent)
{
    auto *g = new QWidget(parent);
    g->setFixedHeight(int(std::round(px)));
    // The gap lets mouse events through to whatever lies beneath it.
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    return g;
}

QWidget *fadeInOnce(QWidget *child, bool animate, std::chrono::milliseconds duration, QWidget *parent)
{
    return new FadeInOnce(child, animate, duration, parent);
}

QWidget *statWrap(QWidget *parent)
{
    return new StatWrap(parent);
}

void addStat(QWidget *wrap, QWidget *stat)
{
    // A wrap that did not come from statWrap is ignored, and the statistic then keeps the parent
    // it had.
    if (auto *w = dynamic_cast<StatWrap *>(wrap))
        w->add(stat);
}

QWidget *openPanelButton(bool critical, std::function<void()> action, QWidget *parent)
{
    auto *button = new OpenPanelButton(critical, parent);
    button->setEnabledAction(std::move(action));
    return button;
}

} // namespace vo::overview::inspector
