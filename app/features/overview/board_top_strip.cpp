#include "app/features/overview/board_top_strip.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/config/wall_mount.h"
#include "app/core/sites/site_providers.h"
#include "app/data/freshness/freshness.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/freshness_cluster.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/overview/board_clock.h"
#include "app/features/overview/board_type_scale.h"
#include "lib/reactive/reactive.h"
#include "lib/reactive/widget_subscription.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo::overview {

// Named, not anonymous: the strip's Impl, which the whole program may see,
// holds them.
namespace board_top_strip_detail {

constexpr int kStripGap = 16;
constexpr int kStripClockGap = 20;
constexpr int kStripExitGap = 12;
constexpr int kDividerHeight = 24;
constexpr double kIdentityOpacity = 0.72;
constexpr double kSiteNameSize = 16;
constexpr double kFreshnessTextScale = 1.25;
constexpr char16_t kExitGlyph = 0xE11B;
constexpr double kExitGlyphSize = 20;
constexpr int kExitMinSide = 48;

// A 1 px hairline, 24 px high.
class Hairline final : public Themed<QWidget> {
public:
    explicit Hairline(QWidget *parent = nullptr) : Themed<QWidget>(parent)
    {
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
        m_name->installEventFilter(this);
        setFadeOpacity(this, kIdentityOpacity);
    }

    void setName(const QString &name)
    {
        if (name == m_text)
            return;
        m_text = name;
        m_name->setAccessibleName(name);
        m_name->update();
    }
    const QString &name() const { return m_text; }
    bool showsLockup() const { return width() >= BoardTopStrip::kLockupFrom; }
    QSize sizeHint() const override { return {BoardTopStrip::kLockupFrom, BoardTopStrip::kHeight}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void appearanceChanged() override
    {
        place();
        Themed<QWidget>::appearanceChanged();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_name && event->type() == QEvent::Paint) {
            QPainter p(m_name);
            p.setPen(colors().textSecondary);
            const QFont font = typography().overline.withSize(kSiteNameSize).font(TextScale::of(m_name));
            p.setFont(font);
            const QFontMetricsF fm(font);
            const QString shown = fm.elidedText(m_text, Qt::ElideRight, m_name->width());
            const double y = (m_name->height() - fm.height()) / 2 + fm.ascent();
            p.drawText(QPointF(0, y), shown);
            return true;
        }
        return Themed<QWidget>::eventFilter(watched, event);
    }

private:
    void place()
    {
        int x = 0;
        const bool lockup = showsLockup();
        m_lockup->setVisible(lockup);
        m_divider->setVisible(lockup);
        if (lockup) {
            const QSize ls = m_lockup->sizeHint();
            m_lockup->setGeometry(0, (height() - ls.height()) / 2, ls.width(), ls.height());
            x = ls.width() + kStripGap;
            m_divider->setGeometry(x, (height() - kDividerHeight) / 2, 1, kDividerHeight);
            x += 1 + kStripGap;
        }
        m_name->setGeometry(x, 0, std::max(0, width() - x), height());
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
        setAccessibleName(QStringLiteral("Exit board"));
        setAccessibleRole(this, QAccessible::Button);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(typography().labelStrong.font(TextScale::of(this)));
        const int w =
            int(std::ceil(kExitGlyphSize + spacing().sm + fm.horizontalAdvance(label()) + 2 * spacing().md));
        return {std::max(w, kExitMinSide), kExitMinSide};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = colors().textSecondary;
        if (isHovered() || isPressed())
            p.fillRect(rect(), colors().surfaceOverlay);
        const QFont font = typography().labelStrong.font(TextScale::of(this));
        const QFontMetricsF fm(font);
        const double contentW = kExitGlyphSize + spacing().sm + fm.horizontalAdvance(label());
        double x = (width() - contentW) / 2;
        icons::paintIcon(p, QRectF(x, (height() - kExitGlyphSize) / 2, kExitGlyphSize, kExitGlyphSize),
                         kExitGlyph, kExitGlyphSize, c);
        x += kExitGlyphSize + spacing().sm;
        p.setFont(font);
        p.setPen(c);
        p.drawText(QPointF(x, (height() - fm.height()) / 2 + fm.ascent()), label());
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
using board_top_strip_detail::kStripGap;
using board_top_strip_detail::StripIdentity;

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
    row->setSpacing(0);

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
    row->addWidget(new BoardTextScale(kFreshnessTextScale, m->freshness));
    row->addSpacing(kStripExitGap);
    row->addWidget(m->exit);

    reactive::listen(
        container, activeSiteProvider, this,
        [this](const std::optional<Site> &site) { m->identity->setName(site ? site->name : QString()); },
        true);
    reactive::listen(
        container, freshnessProvider, this,
        [this](const Freshness &f) { m->freshness->setStatus(f.status, f.lastUpdated); }, true);
    reactive::listen(
        container, freshnessClockProvider, this,
        [this](const FreshnessClock &clock) { m->freshness->setNow(clock); }, true);

    m->exit->setOnActivate([this] { m->container.notifier(wallMountPrefProvider).setEnabled(false); });
}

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
