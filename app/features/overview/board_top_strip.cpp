/*
 * Lays out one horizontal row in which the site identity takes the spare width and the clock,
 * freshness and exit button follow at the right. The strip keeps no readings itself: listeners on
 * the container's providers push the site name, freshness and current time into the child widgets,
 * which paint them. Control flows back at one point, where the exit button writes the wall-mount
 * preference through the same container. The identity positions its own children by hand, so
 * resizes and appearance changes both run through its placement step.
 */
#include "app/features/overview/board_top_strip.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/config/wall_mount.h"
#include "app/core/sites/site_providers.h"
#include "app/data/freshness/freshness.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/freshness_cluster.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/overview/board_clock.h"
#include "app/features/overview/board_type_scale.h"
#include "app/features/overview/wall_board_layout.h"
#include "app/features/overview/wall_board_paint.h"
#include "lib/reactive/reactive.h"
#include "lib/reactive/widget_subscription.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vo::overview {

// Named, not anonymous: the strip's Impl, which the whole program may see,
// holds them.
namespace board_top_strip_detail {

constexpr int kStripClockGap = 20;
constexpr int kStripExitGap = 12;
constexpr double kIdentityOpacity = 0.72;
constexpr double kSiteNameSize = 16;
constexpr double kFreshnessTextScale = 1.25;

// A 1 px hairline, 24 px high.
class Hairline final : public Themed<QWidget> {
public:
    explicit Hairline(QWidget *parent = nullptr) : Themed<QWidget>(parent)
    {
        // Fixed in both directions, so the row's layout can neither stretch nor squeeze the line.
        // StripIdentity sets its hairline's geometry directly, where this policy plays no part.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {1, kDividerHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colors().hairline);
    }
};

// The brand and the site name; the brand only when there is room for it.
class StripIdentity final : public Themed<QWidget> {
public:
    explicit StripIdentity(QWidget *parent = nullptr)
        : Themed<QWidget>(parent), m_lockup(new VorantisLockup(this)), m_divider(new Hairline(this)),
          m_name(new Themed<QWidget>(this))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleRole(m_name, QAccessible::Heading);
        // m_name has no paint code of its own; the filter below draws the site name on it. Without
        // this call the name stays blank.
        m_name->installEventFilter(this);
        setFadeOpacity(this, kIdentityOpacity);
    }

    void setName(const QString &name)
    {
        // An unchanged name costs no repaint. A changed one needs no place() either, since the
        // rectangles depend on the strip's size and the lockup's size hint, not on the text.
        if (name == m_text)
            return;
        m_text = name;
        m_name->setAccessibleName(name);
        m_name->update();
    }
    const QString &name() const { return m_text; }
    // Tests the width instead of the lockup's visibility, because a child of a window not yet
    // shown reports itself as not visible. A width of exactly kStripLockupFrom counts as enough.
    bool showsLockup() const { return width() >= kStripLockupFrom; }
    QSize sizeHint() const override { return {kStripLockupFrom, BoardTopStrip::kHeight}; }
    // Zero lets the row shrink the identity below its preferred width, so on a narrow strip this
    // part gives way first.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void appearanceChanged() override
    {
        // The lockup's size hint can change with the appearance while the strip's size stays the
        // same, so no resize event can be relied on to place the children again.
        place();
        Themed<QWidget>::appearanceChanged();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The painter may open on m_name here because the filter runs inside that widget's paint
        // event. Returning true ends the event, so m_name's own handler can't draw over the text;
        // other events pass through.
        if (watched == m_name && event->type() == QEvent::Paint) {
            QPainter p(m_name);
            paintBoardLine(p, m_name->size(), m_text,
                           typography().overline.withSize(kSiteNameSize).font(TextScale::of(m_name)),
                           colors().textSecondary, true);
            return true;
        }
        return Themed<QWidget>::eventFilter(watched, event);
    }

private:
    void place()
    {
        const StripIdentityLayout at = stripIdentityLayoutFor(size(), m_lockup->sizeHint());
        m_lockup->setVisible(at.lockup);
        m_divider->setVisible(at.lockup);
        // Without the lockup its two rectangles are not used and the hidden widgets keep their old
        // geometry. The name is placed in both cases.
        if (at.lockup) {
            m_lockup->setGeometry(at.lockupRect);
            m_divider->setGeometry(at.divider);
        }
        m_name->setGeometry(at.name);
    }

    VorantisLockup *m_lockup;
    Hairline *m_divider;
    QWidget *m_name;
    QString m_text;
};

// "Exit board": glyph and label in the secondary text colour.
class ExitBoardButton final : public SolvaneControl {
public:
    explicit ExitBoardButton(QWidget *parent = nullptr) : SolvaneControl(parent)
    {
        setObjectName(QStringLiteral("board-exit"));
        setToolTip(QStringLiteral("Exit wall-mount display"));
        setAccessibleName(label());
        setAccessibleRole(this, QAccessible::Button);
    }
    QSize sizeHint() const override
    {
        // Measures with the same typography, spacing, text scale and label that paintEvent passes
        // on; change one side alone and the label may no longer fit its button.
        return exitBoardSize(typography(), spacing(), TextScale::of(this), label());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ExitBoardPaint ctx;
        ctx.colors = &colors();
        ctx.typography = &typography();
        ctx.spacing = &spacing();
        ctx.size = size();
        ctx.label = label();
        ctx.textScale = TextScale::of(this);
        // Hover and press share one highlighted look.
        ctx.highlighted = isHovered() || isPressed();
        paintExitBoard(p, ctx);
    }

private:
    static QString label() { return QStringLiteral("Exit board"); }
};

} // namespace board_top_strip_detail

using board_top_strip_detail::ExitBoardButton;
using board_top_strip_detail::Hairline;
using board_top_strip_detail::kFreshnessTextScale;
using board_top_strip_detail::kStripClockGap;
using board_top_strip_detail::kStripExitGap;
using board_top_strip_detail::StripIdentity;

// The widget pointers don't own anything: Qt's parent-child tree deletes the widgets. The
// container is held by reference and must outlive the strip, as the exit callback still uses it on
// a click.
struct BoardTopStrip::Impl {
    explicit Impl(reactive::Container &c) : container(c) {}
    reactive::Container &container;
    StripIdentity *identity = nullptr;
    BoardClock *clock = nullptr;
    FreshnessCluster *freshness = nullptr;
    ExitBoardButton *exit = nullptr;
};

BoardTopStrip::BoardTopStrip(reactive::Container &container, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>(container))
{
    setObjectName(QStringLiteral("board-top-strip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Spacing is zero because the gaps differ and are added one by one. Around the hairline they
    // come to 20 + 1 + 20 = 41 px between clock and freshness.
    row->setSpacing(0);

    // Created without a parent; adding them to the layout installed on this strip gives them one.
    // They must exist before the listeners below are registered, whose callbacks dereference these
    // pointers.
    m->identity = new StripIdentity;
    m->clock = new BoardClock(container);
    m->freshness = new FreshnessCluster;
    m->exit = new ExitBoardButton;

    row->addWidget(m->identity, 1);
    row->addSpacing(kStripGap);
    row->addWidget(m->clock);
    row->addSpacing(kStripClockGap);
    row->addWidget(new Hairline, 0, Qt::AlignVCenter);
    row->addSpacing(kStripClockGap);
    // The wrapper goes into the row, while m->freshness still points at the cluster inside it, so
    // listeners and setTimers reach it directly.
    row->addWidget(new BoardTextScale(kFreshnessTextScale, m->freshness));
    row->addSpacing(kStripExitGap);
    row->addWidget(m->exit);

    // With no active site the name is cleared, so the previous site's name doesn't linger.
    reactive::listen(
        container, activeSiteProvider, this,
        [this](const std::optional<Site> &site) { m->identity->setName(site ? site->name : QString()); },
        true);
    reactive::listen(
        container, freshnessProvider, this,
        [this](const Freshness &f) { m->freshness->setStatus(f.status, f.lastUpdated); }, true);
    // Time arrives separately from the status, so the cluster can move on while no new readings
    // come in.
    reactive::listen(
        container, freshnessClockProvider, this,
        [this](const FreshnessClock &clock) { m->freshness->setNow(clock); }, true);

    // Only switches the preference off; the strip doesn't hide or close itself.
    m->exit->setOnActivate([this] { m->container.notifier(wallMountPrefProvider).setEnabled(false); });
}

// Defaulted here, where Impl is complete, because unique_ptr can't delete an incomplete type.
BoardTopStrip::~BoardTopStrip() = default;

void BoardTopStrip::setTimers(async::TimerSource *timers)
{
    m->clock->setTimers(timers);
    m->freshness->setTimers(timers);
}

QString BoardTopStrip::siteName() const
{
    return m->identity->name();
}

bool BoardTopStrip::showsLockup() const
{
    return m->identity->showsLockup();
}

BoardClock *BoardTopStrip::clock() const
{
    return m->clock;
}

QWidget *BoardTopStrip::exitButton() const
{
    return m->exit;
}

} // namespace vo::overview
