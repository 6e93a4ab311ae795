/*
 * Builds the panels, slots, snapshots and provider answers that group tests run on. Panels are
 * wrapped into slots or gathered into a snapshot; GroupSources turns its fields into provider
 * overrides, and the test class opens a container over them on first use. The overrides keep a
 * pointer to the GroupSources object, so it has to outlive the container, and its fields should be
 * filled before a provider first reads them. Panel data stays pending until a test completes or
 * fails it by panel id.
 */
#include "tests/features/overview/groups_fixture.h"

#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "tests/support/event_loop.h"

#include <QApplication>

#include <stdexcept>

namespace vo::overview::test {

Panel groupPanel(qint64 id, const char *type, const QString &title)
{
    Panel p;
    p.type = QString::fromLatin1(type);
    p.id = id;
    p.title = title;
    // The place is the same for each panel, so a test that needs rows has to set gridPos itself.
    p.gridPos = GridPos{4, 4, 0, 0};
    return p;
}

Panel equipmentPanel(qint64 id, const char *type, const QString &title, const QString &equipment,
                     std::optional<QString> name, bool primary)
{
    Panel p = groupPanel(id, type, title);
    boost::json::object e{{"id", equipment.toStdString()}};
    // Name and role are written only when given: a member that isn't primary has no role key at
    // all.
    if (name)
        e["name"] = name->toStdString();
    if (primary)
        e["role"] = "primary";
    p.options["equipment"] = std::move(e);
    return p;
}

CcSlotPtr gauge(qint64 id, const QString &title)
{
    return std::make_shared<CcGaugeSlot>(groupPanel(id, "gauge", title));
}
CcSlotPtr value(qint64 id, const QString &title)
{
    return std::make_shared<CcValueSlot>(groupPanel(id, "stat", title));
}
CcSlotPtr status(qint64 id, const QString &title)
{
    return std::make_shared<CcStatusSlot>(groupPanel(id, "stat", title));
}
CcSlotPtr chart(qint64 id, const QString &title)
{
    return std::make_shared<CcChartSlot>(groupPanel(id, "timeseries", title));
}
CcSlotPtr passthrough(qint64 id, const QString &title)
{
    return std::make_shared<CcPassthroughSlot>(groupPanel(id, "table", title));
}

std::shared_ptr<const CcCompositeSlot> composite(EquipmentRef equipment, std::vector<CcSlotPtr> members,
                                                 const QString &rowTitle)
{
    return std::make_shared<CcCompositeSlot>(std::move(equipment), std::move(members), rowTitle);
}

std::shared_ptr<const PanelReading> reading(const QString &text, HealthLevel health, std::optional<QString> color)
{
    auto r = std::make_shared<PanelReading>();
    // The number is the same in each reading. Health is given by hand and not graded from it, so
    // the two needn't agree.
    r->value = 1;
    r->displayText = text;
    r->health = health;
    r->color = std::move(color);
    return r;
}

OverviewSnapshotPtr snapshotOf(std::vector<Panel> panels,
                               const std::vector<std::pair<qint64, std::shared_ptr<const PanelReading>>> &readings)
{
    auto s = std::make_shared<OverviewSnapshot>();
    // Copies the panels; the next line moves them away, so the two can't be swapped.
    s->dashboard = std::make_shared<const Dashboard>(dashboardWithSite(panels));
    s->renderable = std::make_shared<const std::vector<Panel>>(std::move(panels));
    for (const auto &[id, r] : readings)
        s->readings.insert(id, r);
    s->panelCount = int(s->renderable->size());
    return s;
}

Dashboard dashboardWithSite(std::vector<Panel> panels)
{
    Dashboard d;
    d.uid = kUid;
    d.title = QStringLiteral("North works");
    d.panels = std::move(panels);
    TemplateVariable site;
    site.name = QStringLiteral("site");
    site.type = QStringLiteral("custom");
    site.current = QStringLiteral("North");
    site.options = {QStringLiteral("North")};
    d.templating.push_back(site);
    return d;
}

std::vector<reactive::Override> GroupSources::overrides()
{
    return {
        overviewSnapshotProvider.overrideWith([this](reactive::Ref &) { return snapshot; }),
        grafanaThemeProvider.overrideWithValue(SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark)),
        dashboardProvider.overrideWith([this](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
            co_return CachedData<Dashboard>{dashboard, QDateTime::currentDateTimeUtc(), false};
        }),
        panelDataProvider.overrideWith([this](reactive::Ref &, PanelKey key) -> QCoro::Task<PanelFrames> {
            // The lookup creates a pending completer for an id not seen before, so a read may come
            // before or after complete() or fail(); both reach the same entry.
            auto t = data[key.panelId].task();
            co_return co_await t;
        }),
    };
}

void GroupSources::complete(qint64 panelId, bool fromCache)
{
    data[panelId].complete(
        PanelFrames{{}, QDateTime(QDate(2026, 12, 17), QTime(14, 30), Qt::UTC), fromCache});
}

void GroupSources::fail(qint64 panelId)
{
    data[panelId].fail(std::make_exception_ptr(std::runtime_error("query failed")));
}

void GroupWidgetTest::SetUp()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
    window = std::make_unique<QWidget>();
    window->resize(1200, 900);
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
}

void GroupWidgetTest::TearDown()
{
    // The window goes first, because widgets in it may still refer to the container.
    window.reset();
    container.reset();
    UiContext::current().setAnimationsDisabled(false);
    QApplication::processEvents();
}

reactive::Container &GroupWidgetTest::make()
{
    // A container that a test has already put in place is returned as it is, without a new one
    // from `sources`.
    if (!container) {
        container = std::make_unique<reactive::Container>(sources.overrides());
        // The dashboard (for template variables) is there before any tile reads it.
        (void)container->read(dashboardProvider(DashboardKey{kSlug, kUid}));
        settle();
    }
    return *container;
}

void GroupWidgetTest::useAppearance(AppearanceMode mode)
{
    setApplicationTheme(vorantisTheme(mode));
    setTheme(window.get(), vorantisTheme(mode));
}

void GroupWidgetTest::place(QWidget *w, QSize size)
{
    // setParent() hides the widget, so show() has to come after it. The window owns the widget
    // from here on.
    w->setParent(window.get());
    w->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    w->show();
    settle();
}

const VorantisColors &GroupWidgetTest::colors() const
{
    return voColors(window.get());
}

void GroupWidgetTest::settle()
{
    vo::test::drainEvents();
}

} // namespace vo::overview::test
