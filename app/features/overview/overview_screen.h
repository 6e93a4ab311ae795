#pragma once

// The home screen "/": the active site's overview dashboard as a plant command
// centre (offline banner, plant-health hero with its statistics, alarm and
// breach bands, system groups and trends), or the plant board on a wall-mounted
// display. Everything comes from providers; the screen keeps no plant data.

#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/appearance.h"

#include <QLayout>
#include <QMarginsF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace reactive {
class Container;
}

namespace vo {
struct Dashboard;
struct OverviewTarget;
struct SiteDashboards;
struct TimeRange;
struct VorantisSpacing;
class CommandResultLanding;
class CommandsCard;
class ControlAnimation;
class FlipResort;
class KardelHero;
class OverviewSectionHeader;
class ScreenTitle;
class SolvaneButton;
} // namespace vo

class QScrollArea;
class QVBoxLayout;

namespace vo::overview {

class AlarmBand;
struct CcGroup;
struct OverviewSnapshot;
using CcGroups = std::vector<std::shared_ptr<const CcGroup>>;
class BoardBurnInDrift;
class ThresholdBreachBand;
class TrendBand;

using Go = std::function<void(const QString &location)>;

// ---- layout values ----------------------------------------------------------

struct CommandCenterMetrics {
    SolvaneFormFactor formFactor = SolvaneFormFactor::compact;
    double gutter = 0;
    double horizontalInset = 0; // centres content at most the maximum width
    double contentWidth = 0;
    QMarginsF pagePadding;
    int groupColumns = 1;
    int trendColumns = 1;
    double groupGap = 16;
    bool operator==(const CommandCenterMetrics &) const = default;
};
CommandCenterMetrics commandCenterMetricsFor(double width, const VorantisSpacing &spacing);

// Where each of `count` children stands when cut into rows of `columns`: every
// child but the last of its row is one cell wide, the last takes the rest.
struct ColumnRowCell {
    int row = 0;
    double x = 0;
    double width = 0;
    bool operator==(const ColumnRowCell &) const = default;
};
std::vector<ColumnRowCell> columnRowCells(int count, int columns, double width, double gap);

// Lays its widgets out with columnRowCells over its own width; rows are as high
// as their tallest child and follow each other directly. One column stretches
// every child to the full width.
class ColumnRowsLayout final : public QLayout {
public:
    ColumnRowsLayout(int columns, double gap, QWidget *parent = nullptr);
    ~ColumnRowsLayout() override;

    void setColumns(int columns);
    int columns() const { return m_columns; }

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_columns;
    double m_gap;
};

// "24h · 5 time-series" when the range is a standard preset, else "5 time-series".
QString trendNoteFor(const TimeRange &range, int chartSlotCount);

// ---- body decisions ---------------------------------------------------------

// listFailing: the site's list of dashboards could not be read (and is read again).
enum class OverviewBody { noOverview, listFailed, skeleton, body };
OverviewBody overviewBodyFor(const std::optional<SiteDashboards> &dashboards,
                             const std::optional<OverviewTarget> &target, bool listFailing = false);

// The board replaces the composition only on a window wider than compact.
bool wallMountShown(bool wallMountActive, SolvaneFormFactor windowFormFactor);

enum class DashboardLoad { value, failed, loading };
enum class DashboardBody { board, composition, failed, skeleton, cachedComposition };
DashboardBody dashboardBodyFor(DashboardLoad live, bool hasCachedCopy, bool wallMount);

// The composition is dimmed while it shows a cached dashboard, unless motion is reduced.
double compositionOpacityFor(bool hasSnapshot, bool snapshotStale, bool animationsEnabled);

// ---- pieces -----------------------------------------------------------------

// A centred text, and a "Try again" button under it when the message tells
// of a read that can be tried again.
class OverviewMessage final : public ThemedWidget {
    Q_OBJECT
public:
    explicit OverviewMessage(const QString &text, std::function<void()> onRetry = {}, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    SolvaneButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRectF textBox() const;

    QString m_text;
    SolvaneButton *m_retry = nullptr;
};

// A still placeholder shaped like the composition.
class CommandCenterSkeleton final : public ThemedWidget {
    Q_OBJECT
public:
    explicit CommandCenterSkeleton(QWidget *parent = nullptr);

    struct Block {
        QRectF rect;
        int tiles = 0; // tile placeholders of a group block; 0 for the other blocks
    };
    // The blocks as placed at a body width.
    static std::vector<Block> blocksFor(double width, const VorantisSpacing &spacing);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

class OverviewOfflineBanner final : public ThemedWidget {
    Q_OBJECT
public:
    explicit OverviewOfflineBanner(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// On compact widths: one card leading to the overview dashboard's charts.
class TrendsLink final : public ThemedWidget {
    Q_OBJECT
public:
    TrendsLink(const QString &note, std::function<void()> onTap, QWidget *parent = nullptr);
    void setNote(const QString &note);
    const QString &note() const { return m_note; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QString m_note;
    std::function<void()> m_onTap;
    bool m_hover = false;
};

// The command-centre composition of one overview dashboard.
class FreshnessVeil;

class OverviewComposition final : public ThemedWidget {
    Q_OBJECT
public:
    OverviewComposition(reactive::Container &container, QString siteSlug, QString dashboardUid,
                        std::shared_ptr<const Dashboard> dashboard, bool offline, Go go,
                        QWidget *parent = nullptr);
    ~OverviewComposition() override;

    void setOffline(bool offline);
    // A newer copy of the same dashboard (live after cached, or reloaded).
    void setDashboard(std::shared_ptr<const Dashboard> dashboard);

    CommandCenterMetrics metrics() const { return m_metrics; }
    double contentOpacity() const;
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void rebuild();
    void rebuildGroups(const OverviewSnapshot *snapshot, const CcGroups &groups, const CcGroups &promoted);
    void rebuildTrends(const CcGroups &promoted);
    void applyWidth();
    void syncOpacity(const OverviewSnapshot *snapshot);
    QWidget *makeGroupGrid(const CcGroup &group, bool compact);
    void openHealthDetails();
    void drill() const;
    void drillPanel(const QString &uid, std::optional<qint64> panelId) const;

    reactive::Container &m_container;
    QString m_slug;
    QString m_uid;
    std::shared_ptr<const Dashboard> m_dashboard;
    bool m_offline;
    Go m_go;
    CommandCenterMetrics m_metrics;

    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_list;
    QPointer<OverviewOfflineBanner> m_banner;
    KardelHero *m_hero;
    QPointer<AlarmBand> m_alarms;
    ThresholdBreachBand *m_breaches;
    CommandsCard *m_commands;
    OverviewSectionHeader *m_groupsHeader;
    FlipResort *m_groups;
    QPointer<QWidget> m_trends;
    QString m_trendsShown; // what the trends widget was built for
    std::unique_ptr<ControlAnimation> m_opacity;
    FreshnessVeil *m_veil = nullptr; // over the scroll area while the opacity is below 1
};

// The screen at "/".
class CommandCenterScreen final : public ThemedWidget {
    Q_OBJECT
public:
    CommandCenterScreen(reactive::Container &container, std::optional<QString> commandRun, Go go = {},
                        QWidget *parent = nullptr);
    ~CommandCenterScreen() override;

    // What the body shows now, for tests and the benchmark.
    QWidget *body() const { return m_body; }
    // A new "commandRun" of the location "/" for the shown screen.
    void setCommandRun(std::optional<QString> commandRun);
    bool wallMount() const { return m_wallMount; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void refresh();
    bool wallMountActiveNow() const;
    void showDashboard(const OverviewTarget &target);
    void showFrame(bool wallMount);
    // A site's dashboard body goes inside that site's command-result landing.
    void setBody(QWidget *body, const QString &kind,
                 const std::optional<QString> &landingSite = std::nullopt);
    void place(QWidget *widget);
    void watchDashboard(const OverviewTarget &target);

    reactive::Container &m_container;
    std::optional<QString> m_commandRun;
    Go m_go;
    bool m_wallMount = false;
    bool m_frameBuilt = false;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_top;   // the title, or the board's top strip
    QPointer<QWidget> m_drift; // the board's drift around strip and body
    QPointer<QWidget> m_body;
    QPointer<CommandResultLanding> m_landing;
    QString m_bodyKind;
    std::optional<QString> m_watchedKey;
    QPointer<QObject> m_dashboardWatch; // owns the watches of the current key
};

} // namespace vo::overview
