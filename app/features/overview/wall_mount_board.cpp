#include "app/features/overview/wall_mount_board.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/config/wall_mount.h"
#include "app/core/sites/site_providers.h"
#include "app/data/freshness/freshness.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/freshness_cluster.h"
#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/board_eruption.h"
#include "app/features/overview/board_packing.h"
#include "app/features/overview/group_health.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/stat_cluster.h"
#include "app/features/overview/trend_band.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"
#include "lib/reactive/widget_subscription.h"
#include "lib/router/router.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <unordered_map>

namespace vo::overview {

namespace {

// Board geometry, in logical pixels.
constexpr int kHeadHeight = 282;
constexpr int kHeadGap = 16;
constexpr int kHeadStackGap = 12;
constexpr int kClusterWidth = 296;
constexpr int kBodyGap = 12;
constexpr int kFieldFoot = 8;
constexpr double kBodyTextScale = 1.3;
constexpr double kFreshnessTextScale = 1.25;
constexpr int kTrendColumns = 2;
constexpr double kTrendTileHeight = 170;

// Top strip geometry.
constexpr int kStripGap = 16;
constexpr int kStripClockGap = 20;
constexpr int kStripExitGap = 12;
constexpr int kDividerHeight = 24;
constexpr double kIdentityOpacity = 0.72;
constexpr double kSiteNameSize = 16;
constexpr double kClockSize = 24;
constexpr char16_t kExitGlyph = 0xE11B;
constexpr double kExitGlyphSize = 20;
constexpr int kExitMinSide = 48;

std::function<void(const QString &)> goOrRouter(reactive::Container &container,
                                                std::function<void(const QString &)> go)
{
    if (go)
        return go;
    return [&container](const QString &location) {
        if (const auto router = container.read(appRouterProvider))
            router->go(location);
    };
}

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

} // namespace

QPointF burnInDriftOffset(double t)
{
    const double a = 2 * std::numbers::pi * t;
    return {BoardBurnInDrift::kRadius * std::cos(a), BoardBurnInDrift::kRadius * std::sin(a)};
}

// ---- BoardTextScale ----

BoardTextScale::BoardTextScale(double factor, QWidget *content, QWidget *parent)
    : QWidget(parent), m_factor(factor), m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    TextScale::provide(this, factor);
}

// ---- WallMountHeroTheme ----

struct WallMountHeroTheme::Cache {
    std::weak_ptr<const VorantisTheme> source;
    const VorantisTheme *sourceAddress = nullptr;
    ThemePtr derived;
};

WallMountHeroTheme::WallMountHeroTheme(QWidget *hero, QWidget *parent)
    : QWidget(parent), m_hero(hero), m_cache(std::make_unique<Cache>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (hero)
        layout->addWidget(hero);
    onAppearanceChanged(this, [this] { derive(); });
    derive();
}

WallMountHeroTheme::~WallMountHeroTheme() = default;

bool WallMountHeroTheme::event(QEvent *event)
{
    // Moved under another theme: derive from that one.
    if (event->type() == QEvent::ParentChange)
        derive();
    return QWidget::event(event);
}

void WallMountHeroTheme::derive()
{
    // The theme around us, not our own.
    const QWidget *above = parentWidget();
    ThemePtr ambient = above ? themeOf(above) : applicationTheme();
    if (!ambient)
        ambient = applicationTheme();
    if (!ambient || !ambient->typography)
        return;
    if (m_cache->derived && m_cache->sourceAddress == ambient.get() && !m_cache->source.expired())
        return;
    auto theme = std::make_shared<VorantisTheme>(*ambient);
    theme->typography = std::make_shared<const VorantisTypography>(ambient->typography->wallMountHero());
    m_cache->source = ambient;
    m_cache->sourceAddress = ambient.get();
    m_cache->derived = theme;
    setTheme(this, theme);
}

// ---- BoardClock ----

struct BoardClock::Impl {
    explicit Impl(reactive::Container &c) : container(c) {}
    reactive::Container &container;
    FreshnessClock now;
    async::TimerSource *timers = &async::systemTimers();
    std::shared_ptr<async::TimerHandle> timer;
    QString text;
};

BoardClock::BoardClock(reactive::Container &container, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>(container))
{
    setObjectName(QStringLiteral("board-clock"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m->now = container.read(freshnessClockProvider);
    reactive::listen(
        container, freshnessClockProvider, this,
        [this](const FreshnessClock &clock) {
            m->now = clock;
            m->text.clear();
            update();
        },
        false);
    QObject::connect(&UiContext::current(), &UiContext::animationsDisabledChanged, this,
                     [this](bool) { setTimers(m->timers); });
    setTimers(m->timers);
}

BoardClock::~BoardClock()
{
    if (m->timer)
        m->timer->cancel();
}

void BoardClock::setTimers(async::TimerSource *timers)
{
    if (!timers)
        timers = &async::systemTimers();
    const bool allowed = !UiContext::current().animationsDisabled();
    if (m->timer && (!allowed || timers != m->timers)) {
        m->timer->cancel();
        m->timer.reset();
    }
    m->timers = timers;
    if (allowed && !m->timer) {
        QPointer<BoardClock> self(this);
        m->timer = m->timers->periodic(std::chrono::seconds(kTickSeconds), [self] {
            if (!self)
                return;
            self->m->text.clear();
            self->updateGeometry();
            self->update();
        });
    }
}

bool BoardClock::ticking() const
{
    return m->timer && m->timer->isActive();
}

QString BoardClock::text() const
{
    if (m->text.isEmpty()) {
        const QDateTime now = m->now ? m->now() : QDateTime::currentDateTimeUtc();
        m->text = SolvaneFormats::clockTime(now);
    }
    return m->text;
}

QSize BoardClock::sizeHint() const
{
    const QFontMetricsF fm(voType(this).meta.withSize(kClockSize).font(TextScale::of(this)));
    // Wide enough for any time, so the strip does not shift as minutes pass.
    const double w = std::max(fm.horizontalAdvance(text()), fm.horizontalAdvance(QStringLiteral("12:00 PM")));
    return {int(std::ceil(w)), int(std::ceil(fm.height()))};
}

void BoardClock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont font = voType(this).meta.withSize(kClockSize).font(TextScale::of(this));
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(voColors(this).textSecondary);
    p.drawText(QPointF(0, (height() - fm.height()) / 2 + fm.ascent()), text());
}

// ---- BoardBurnInDrift ----

struct BoardBurnInDrift::Impl {
    QWidget *content = nullptr;
    async::AnimationClock::Subscription ticks;
    std::chrono::milliseconds start{0};
    bool started = false;
    QPointF offset;
};

BoardBurnInDrift::BoardBurnInDrift(QWidget *content, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>())
{
    setObjectName(QStringLiteral("board-drift"));
    m->content = content;
    if (content)
        content->setParent(this);
    const auto sync = [this] {
        async::AnimationClock &clock = UiContext::current().animationClock();
        if (UiContext::current().animationsDisabled()) {
            m->ticks = {};
            m->started = false;
            m->offset = {};
        } else if (!m->ticks.isActive()) {
            m->started = false;
            m->offset = burnInDriftOffset(0);
            m->ticks = clock.subscribe([this](std::chrono::milliseconds now) {
                if (!m->started) {
                    m->start = now;
                    m->started = true;
                }
                const auto elapsed = (now - m->start).count() % kPeriodMs;
                m->offset = burnInDriftOffset(double(elapsed) / kPeriodMs);
                // Only whole-pixel steps move the content; a move repaints.
                if (m->content) {
                    const QPoint at = m->offset.toPoint();
                    if (m->content->pos() != at)
                        m->content->move(at);
                }
            });
        }
        if (m->content)
            m->content->setGeometry(QRect(m->offset.toPoint(), size()));
    };
    QObject::connect(&UiContext::current(), &UiContext::animationsDisabledChanged, this,
                     [sync](bool) { sync(); });
    sync();
}

BoardBurnInDrift::~BoardBurnInDrift() = default;

QWidget *BoardBurnInDrift::content() const
{
    return m->content;
}

QPointF BoardBurnInDrift::offset() const
{
    return m->offset;
}

bool BoardBurnInDrift::drifting() const
{
    return m->ticks.isActive();
}

void BoardBurnInDrift::resizeEvent(QResizeEvent *)
{
    if (m->content)
        m->content->setGeometry(QRect(m->offset.toPoint(), size()));
}

QSize BoardBurnInDrift::sizeHint() const
{
    return m->content ? m->content->sizeHint() : QSize();
}

QSize BoardBurnInDrift::minimumSizeHint() const
{
    return m->content ? m->content->minimumSizeHint() : QSize();
}

// ---- BoardTopStrip ----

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

// ---- WallMountBoard ----

namespace {

enum class CardKind { group, eruption };

struct CardState {
    CardKind kind = CardKind::group;
    CcGroupPtr group;
    std::vector<std::size_t> lines; // cells per line, at the width the card was built for
    QWidget *widget = nullptr;
};

std::vector<std::size_t> lineSplitOf(const CcGroupPtr &group, int boardWidth)
{
    std::vector<std::size_t> out;
    for (const BoardCells &line : boardCellLines(*boardCells(group), boardWidth))
        out.push_back(line.size());
    return out;
}

// Titles may repeat or be empty, so a card is known by its group's place in
// the composition (before promotion reorders the groups): the key stays with
// the group when it moves.
using CompositionIndex = std::unordered_map<const CcGroup *, int>;

CompositionIndex compositionIndexOf(const CcGroups &composed)
{
    CompositionIndex out;
    for (std::size_t i = 0; i < composed.size(); ++i)
        out.emplace(composed[i].get(), int(i));
    return out;
}

QString compositionKey(const CompositionIndex &index, const CcGroupPtr &group)
{
    const auto it = index.find(group.get());
    return it == index.end() ? QStringLiteral("?") : QString::number(it->second);
}

// The body: alarm band, the packed cards and the trend band, scrolled as one.
class BoardField final : public QWidget {
public:
    explicit BoardField(QWidget *parent = nullptr) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, kFieldFoot);
        // Each row of cards carries its own gap below.
        column->setSpacing(0);
        cards = new FlipResort;
        column->addWidget(cards);
        column->addStretch(1);
    }
    QVBoxLayout *column;
    FlipResort *cards;
};

} // namespace

struct WallMountBoard::Impl {
    explicit Impl(reactive::Container &c) : container(c) {}
    reactive::Container &container;
    QString siteSlug;
    QString dashboardUid;
    std::shared_ptr<const Dashboard> dashboard;
    std::function<void(const QString &)> go;
    std::function<void()> drill;

    OverviewSnapshotPtr snapshot;
    AlarmConditionsPtr conditions;

    QVBoxLayout *outer = nullptr;
    QWidget *head = nullptr;
    KardelHero *hero = nullptr;
    WallMountHeroTheme *heroTheme = nullptr;
    StatCluster *cluster = nullptr;
    std::optional<bool> headWide;
    QScrollArea *scroll = nullptr;
    BoardField *field = nullptr;
    AlarmBand *alarmBand = nullptr;
    TrendBand *trendBand = nullptr;
    std::vector<CcSlotPtr> trendSlots;

    QHash<QString, CardState> cards;
    QStringList order;
    std::vector<EqualHeightRow *> rows;
    // The rows of the current order: how many cards, their text keys and flex.
    struct RowPlan {
        int count = 0;
        QStringList textKeys;
        std::vector<int> flex;
    };
    std::vector<RowPlan> rowPlan;
    int bodyWidth = 0;
    bool rebuildPending = false;
};

WallMountBoard::WallMountBoard(reactive::Container &container, QString siteSlug, QString dashboardUid,
                               std::shared_ptr<const Dashboard> dashboard,
                               std::function<void(const QString &)> go, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>(container))
{
    m->siteSlug = std::move(siteSlug);
    m->dashboardUid = std::move(dashboardUid);
    m->dashboard = std::move(dashboard);
    setObjectName(QStringLiteral("wall-mount-board"));
    m->go = goOrRouter(container, std::move(go));
    m->drill = dashboardDrill(container, m->dashboardUid, std::nullopt, m->go);

    m->outer = new QVBoxLayout(this);
    m->outer->setContentsMargins(kSideInset, 0, kSideInset, 0);
    m->outer->setSpacing(kBodyGap);

    m->head = new QWidget;
    m->hero = new KardelHero;
    m->hero->setObjectName(QStringLiteral("board-hero"));
    m->hero->setLayout(KardelHeroLayout::signature);
    m->hero->setWallMount(true);
    const auto goAlerts = m->go;
    m->hero->setOnVerdictTap([goAlerts] { goAlerts(QStringLiteral("/alerts")); });
    m->heroTheme = new WallMountHeroTheme(m->hero);
    m->outer->addWidget(m->head);

    m->field = new BoardField;
    m->scroll = new QScrollArea;
    m->scroll->setObjectName(QStringLiteral("board-scroll"));
    m->scroll->setFrameShape(QFrame::NoFrame);
    m->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->scroll->setWidgetResizable(true);
    m->scroll->setWidget(m->field);
    m->scroll->viewport()->setAutoFillBackground(false);
    m->field->setAutoFillBackground(false);
    m->outer->addWidget(new BoardTextScale(kBodyTextScale, m->scroll), 1);

    m->field->cards->setBuilder([this](QWidget *host, const QList<QWidget *> &items) {
        auto *column = qobject_cast<QVBoxLayout *>(host->layout());
        if (!column) {
            column = new QVBoxLayout(host);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(kBoardGap);
        }
        int next = 0;
        std::size_t r = 0;
        for (; r < m->rowPlan.size(); ++r) {
            const Impl::RowPlan &plan = m->rowPlan[r];
            if (r == m->rows.size()) {
                auto *row = new EqualHeightRow(host);
                column->addWidget(row);
                m->rows.push_back(row);
            }
            m->rows[r]->setCards(items.mid(next, plan.count), plan.textKeys, plan.flex);
            next += plan.count;
        }
        while (m->rows.size() > r) {
            delete m->rows.back();
            m->rows.pop_back();
        }
        // Each row has 12 px below it.
        column->setContentsMargins(0, 0, 0, m->rows.empty() ? 0 : kBoardGap);
    });

    const auto later = [this](const auto &) { scheduleRebuild(); };
    reactive::listen(container, overviewSnapshotProvider, this, later, false);
    reactive::listen(container, alarmConditionsProvider, this, later, false);
    reactive::listen(container, overviewHeroStateProvider, this, later, false);
    reactive::listen(container, overviewHealthTimelineProvider, this, later, false);
    reactive::listen(container, timeRangeProvider, this, later, false);

    m->cluster = nullptr;
    relayoutHead();
    rebuild();
}

WallMountBoard::~WallMountBoard() = default;

bool WallMountBoard::headIsWide() const
{
    return m->headWide.value_or(false);
}

QWidget *WallMountBoard::hero() const
{
    return m->hero;
}

QWidget *WallMountBoard::statCluster() const
{
    return m->cluster;
}

QScrollArea *WallMountBoard::scrollArea() const
{
    return m->scroll;
}

FlipResort *WallMountBoard::cards() const
{
    return m->field->cards;
}

QWidget *WallMountBoard::alarmBand() const
{
    return m->alarmBand;
}

QWidget *WallMountBoard::trendBand() const
{
    return m->trendBand;
}

int WallMountBoard::bodyWidth() const
{
    return m->bodyWidth;
}

void WallMountBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayoutHead();
    scheduleRebuild();
}

bool WallMountBoard::event(QEvent *event)
{
    // The head follows the window's width.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        relayoutHead();
    return QWidget::event(event);
}

void WallMountBoard::scheduleRebuild()
{
    if (m->rebuildPending)
        return;
    m->rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m->rebuildPending = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void WallMountBoard::relayoutHead()
{
    const QWidget *win = window();
    const int windowWidth = win && win != this ? win->width() : width();
    const bool wide = headIsWideFor(windowWidth);
    if (m->headWide == wide)
        return;
    m->headWide = wide;

    // Take the hero out before the old head layout goes.
    m->heroTheme->setParent(nullptr);
    delete m->cluster;
    m->cluster =
        new StatCluster(m->container, wide ? StatCluster::Axis::vertical : StatCluster::Axis::horizontal);
    m->cluster->setObjectName(QStringLiteral("board-stat-cluster"));
    delete m->head->layout();

    if (wide) {
        auto *row = new QHBoxLayout(m->head);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kHeadGap);
        row->addWidget(m->heroTheme, 1);
        row->addWidget(m->cluster);
        m->cluster->setFixedWidth(kClusterWidth);
        m->head->setFixedHeight(kHeadHeight);
        m->heroTheme->setMinimumHeight(0);
    } else {
        auto *col = new QVBoxLayout(m->head);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(kHeadStackGap);
        col->addWidget(m->heroTheme);
        col->addWidget(m->cluster);
        m->head->setMinimumHeight(0);
        m->head->setMaximumHeight(QWIDGETSIZE_MAX);
        m->heroTheme->setMinimumHeight(kHeadHeight);
    }
    m->heroTheme->show();
}

void WallMountBoard::rebuild()
{
    m->snapshot = m->container.read(overviewSnapshotProvider);
    m->conditions = m->container.read(alarmConditionsProvider);

    // Hero.
    m->hero->setState(m->container.read(overviewHeroStateProvider));
    m->hero->setSamples(m->container.read(overviewHealthTimelineProvider));
    const TimeRange range = m->container.read(timeRangeProvider);
    m->hero->setWindow(range.from, range.to);

    // Groups, troubled first.
    const std::shared_ptr<const CcGroups> composed =
        m->dashboard ? composeOverviewCached(m->container, m->dashboard) : std::make_shared<const CcGroups>();
    const CompositionIndex index = compositionIndexOf(*composed);
    const CcGroups groups = promoteGroups(*composed, m->snapshot.get());
    const BoardBodyPlan plan = boardBodyPlanFor(groups, m->conditions.get());

    // Packed against the body less room for the scroll bar, whether or not it
    // shows, so that its coming and going never repacks the board.
    const int w = std::max(0, width() - 2 * kSideInset - m->scroll->verticalScrollBar()->sizeHint().width());
    m->bodyWidth = w;

    // Alarm band heads the body when critical alerts match no charted panel.
    if (plan.alarmBand && !m->alarmBand) {
        AlarmBandProps props;
        props.dashboardUid = m->dashboardUid;
        props.layout = AlarmBandLayout::stack;
        props.formFactor = SolvaneFormFactor::compact;
        props.onDrill = m->drill;
        props.go = m->go;
        // Built inside the body, so it measures with the body's text scale.
        m->alarmBand = new AlarmBand(m->container, std::move(props), m->field);
        m->alarmBand->setObjectName(QStringLiteral("board-alarm-band"));
        m->field->column->insertWidget(0, m->alarmBand);
    } else if (!plan.alarmBand && m->alarmBand) {
        delete m->alarmBand;
        m->alarmBand = nullptr;
    }

    // Cards.
    QStringList keys;
    for (const CcGroupPtr &g : plan.cardGroups)
        keys << QStringLiteral("board-cell-") + compositionKey(index, g);
    QList<FlipResortChild> children;
    bool changed = keys != m->order;
    QHash<QString, CardState> next;
    for (int i = 0; i < int(plan.cardGroups.size()); ++i) {
        const CcGroupPtr &g = plan.cardGroups[std::size_t(i)];
        const QString &key = keys[i];
        const CardKind kind = g == plan.eruptionGroup ? CardKind::eruption : CardKind::group;
        CardState state = m->cards.value(key);
        // A group card is built again only when its cells wrap differently.
        const std::vector<std::size_t> lines =
            kind == CardKind::group ? lineSplitOf(g, w) : std::vector<std::size_t>{};
        const bool reuse = state.widget && state.kind == kind && state.group == g && state.lines == lines;
        if (reuse) {
            if (kind == CardKind::eruption)
                static_cast<EruptionCell *>(state.widget)
                    ->setInputs(*plan.eruptionRow, g, m->conditions, m->snapshot);
            else
                static_cast<BoardGroupCard *>(state.widget)->setSnapshot(m->snapshot);
        } else {
            changed = true;
            // Built inside the body, so they measure with its text scale from the start.
            QWidget *home = m->field->cards;
            if (kind == CardKind::eruption)
                state.widget = new EruptionCell(m->container, *plan.eruptionRow, g, m->conditions,
                                                m->snapshot, m->drill, home);
            else
                state.widget = new BoardGroupCard(m->container, g, m->siteSlug, m->dashboardUid, m->snapshot,
                                                  m->drill, w, home);
            state.widget->setObjectName(key);
        }
        state.kind = kind;
        state.group = g;
        state.lines = lines;
        next.insert(key, state);
        children.push_back({key, state.widget});
    }

    // Rows of the packing, with their text keys and width shares.
    std::vector<Impl::RowPlan> rowPlan;
    std::size_t at = 0;
    for (const CcGroups &row : packBoardRows(plan.cardGroups, w)) {
        Impl::RowPlan rp;
        rp.count = int(row.size());
        for (const CcGroupPtr &g : row) {
            const CcGroupPtr &own = plan.cardGroups[at++];
            rp.textKeys << ((own == plan.eruptionGroup ? QStringLiteral("erupt:") : QStringLiteral("card:")) +
                            compositionKey(index, g));
            rp.flex.push_back(boardGroupWidth(g));
        }
        rowPlan.push_back(std::move(rp));
    }
    const auto samePlan = [&] {
        if (rowPlan.size() != m->rowPlan.size())
            return false;
        for (std::size_t i = 0; i < rowPlan.size(); ++i)
            if (rowPlan[i].count != m->rowPlan[i].count || rowPlan[i].textKeys != m->rowPlan[i].textKeys ||
                rowPlan[i].flex != m->rowPlan[i].flex)
                return false;
        return true;
    };
    if (!samePlan())
        changed = true;
    m->cards = std::move(next);
    m->order = keys;
    m->rowPlan = std::move(rowPlan);
    if (changed)
        m->field->cards->setChildren(children);

    // Trend band when nothing critical takes its place.
    if (plan.trendBand && (!m->trendBand || m->trendSlots != plan.chartSlots)) {
        delete m->trendBand;
        TrendBandProps props;
        props.showHeader = false;
        props.chartSlots = plan.chartSlots;
        props.siteSlug = m->siteSlug;
        props.dashboardUid = m->dashboardUid;
        props.columns = kTrendColumns;
        props.tileHeight = kTrendTileHeight;
        m->trendBand = new TrendBand(m->container, std::move(props), m->field);
        m->trendBand->setObjectName(QStringLiteral("board-trend-band"));
        m->field->column->insertWidget(m->field->column->indexOf(m->field->cards) + 1, m->trendBand);
        m->trendSlots = plan.chartSlots;
    } else if (!plan.trendBand && m->trendBand) {
        delete m->trendBand;
        m->trendBand = nullptr;
        m->trendSlots.clear();
    }
}

} // namespace vo::overview
