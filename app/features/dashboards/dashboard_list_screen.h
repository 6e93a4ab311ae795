#pragma once

// The root of the dashboards branch: the active site's dashboards as a grid of
// cards, each opening its dashboard, or a skeleton while the site list or the
// dashboards load, or a message saying why there is nothing to list.

#include "app/core/sites/site.h"
#include "app/data/models/dashboard.h"
#include "app/design_system/components/controls/solvane_list_card.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/dashboards/dashboard_grid_layout.h"
#include "lib/reactive/reactive.h"

#include <QScrollArea>

#include <exception>
#include <functional>
#include <optional>

namespace vo {

enum class DashboardListBody {
    skeleton,
    sitesFailed,
    noSites,
    dashboardsFailed,
    noDashboards,
    grid,
};

// Which body the screen shows for the active site, the site list and the
// dashboards. listFailing: the active site's list failed and is being read
// again, so the failure stays told while that read is out.
DashboardListBody dashboardListBodyFor(const std::optional<Site> &activeSite,
                                       const reactive::AsyncValue<SiteList> &sites,
                                       const reactive::AsyncValue<SiteDashboards> &dashboards,
                                       bool listFailing = false);

// The metrics for a body width, with the gutters of the widget's theme.
DashboardGridMetrics dashboardGridMetricsFor(const QWidget *widget, double bodyWidth);

// One dashboard: a list card led by the equipment art its title resolves to.
class DashboardTile final : public SolvaneListCard {
    Q_OBJECT
public:
    DashboardTile(const SiteDashboard &dashboard, bool overview, QWidget *parent = nullptr);
    const QString &uid() const { return m_uid; }
    bool isOverview() const { return m_overview; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_uid;
    QString m_title;
    bool m_overview;
};

// Six placeholder tiles in the grid's columns.
class DashboardListSkeleton final : public ThemedWidget {
    Q_OBJECT
public:
    static constexpr int kTiles = 6;
    explicit DashboardListSkeleton(QWidget *parent = nullptr);
    // The placeholder tiles as placed at the current width.
    QList<QRectF> tileRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SolvaneButton;

// A centred icon, title and detail, and a "Try again" button when the message
// tells of a load that can be tried again.
class DashboardListMessage final : public ThemedWidget {
    Q_OBJECT
public:
    DashboardListMessage(char16_t icon, const QString &title, const QString &detail,
                         std::function<void()> onRetry = {}, QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    const QString &detail() const { return m_detail; }
    SolvaneButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placement {
        double left, width, top; // the column of texts and where it starts
        QRectF titleBox, detailBox;
    };
    Placement place() const;

    char16_t m_icon;
    QString m_title;
    QString m_detail;
    SolvaneButton *m_retry = nullptr;
};

// The dashboards as cards flowing left to right in the grid's columns.
class DashboardListGrid final : public QScrollArea {
    Q_OBJECT
public:
    DashboardListGrid(const SiteDashboards &dashboards, std::function<void(const QString &uid)> open,
                  QWidget *parent = nullptr);
    QList<DashboardTile *> tiles() const { return m_tiles; }
    DashboardGridMetrics metrics() const { return m_metrics; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_content;
    QList<DashboardTile *> m_tiles;
    DashboardGridMetrics m_metrics;
};

class ReportAction;

class DashboardListScreen final : public ThemedWidget {
    Q_OBJECT
public:
    // `go` opens a location; by default the application's router does.
    explicit DashboardListScreen(reactive::Container &container, std::function<void(const QString &)> go = {},
                                 QWidget *parent = nullptr);

    DashboardListBody body() const { return m_body; }
    QWidget *bodyWidget() const { return m_bodyWidget; }
    ReportAction *reportAction() const { return m_report; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // failure: why the sites or the dashboards could not be read, for a failed body.
    void showBody(DashboardListBody body, const SiteDashboards *dashboards,
                  const std::exception_ptr &failure);
    double titleHeight() const;
    void placeReportAction();

    reactive::Container &m_container;
    std::function<void(const QString &)> m_go;
    DashboardListBody m_body = DashboardListBody::skeleton;
    std::optional<SiteDashboards> m_shown;
    QString m_shownAdvice;
    QWidget *m_bodyWidget = nullptr;
    ReportAction *m_report = nullptr; // at the end of the title row
};

} // namespace vo
