#pragma once

// The team hub's tab bar (People, On call, Escalation, each with an optional
// count badge) and its stats strip (four tappable figures leading to the
// matching tab). What each lays out and says is decided by plain functions,
// which the widgets only draw.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/team/team_roster.h"
#include "app/routing/app_screens.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace vo {

class SolvaneControl;

QString teamTabLabel(TeamTab tab);

struct TeamTabBarLayout {
    bool compact = false; // below 600
    double gap = 8;       // between a label and its badge
    double margin = 12;   // inside a tab, either side
    bool badgesShown = false;
    bool stretch = false; // the tabs share the whole width
    bool wrap = false;    // labels may take further lines
    QList<double> widths; // per tab, People, On call, Escalation
    bool operator==(const TeamTabBarLayout &) const = default;
};

// From the labels' text widths at the selected weight and the badges' pill
// widths (none: no badge), for a bar `width` wide.
TeamTabBarLayout teamTabBarLayout(const QList<double> &labelTextWidths,
                                  const QList<std::optional<double>> &badgeWidths, double width);

class TeamTabBar final : public ThemedWidget {
    Q_OBJECT
public:
    using Badges = QMap<TeamTab, std::optional<QString>>;
    TeamTabBar(TeamTab tab, std::function<void(TeamTab)> onOpen, Badges badges, QWidget *parent = nullptr);

    static QString tabKey(TeamTab tab);
    TeamTabBarLayout layoutFor(double width) const;
    TeamTab tab() const { return m_tab; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void place();

    TeamTab m_tab;
    std::function<void(TeamTab)> m_onOpen;
    Badges m_badges;
    QList<SolvaneControl *> m_tabs;
};

struct TeamStatTileModel {
    QString label;
    std::optional<QString> value;
    std::optional<QString> detail;
    bool attention = false;
    TeamTab opens = TeamTab::people;
    QString key;
    bool operator==(const TeamStatTileModel &) const = default;
};

// Members, Can manage, On call now, Can't be reached.
QList<TeamStatTileModel> teamStatTiles(const std::optional<TeamStats> &stats, bool failed,
                                       const OnCallHeadline &headline);
// Four in one row from 756, else two rows of two.
int teamStatsPerRow(double width);

class TeamStatTile final : public ThemedWidget {
    Q_OBJECT
public:
    TeamStatTile(TeamStatTileModel model, QWidget *parent = nullptr);
    // A zero-width space after every "@", so an address can wrap there.
    static QString breakableEmails(const QString &text);
    const TeamStatTileModel &model() const { return m_model; }
    QString semanticLabel() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TeamStatTileModel m_model;
};

class TeamStatsStrip final : public ThemedWidget {
    Q_OBJECT
public:
    TeamStatsStrip(const std::optional<TeamStats> &stats, bool failed, const OnCallHeadline &headline,
                   std::function<void(TeamTab)> onOpen, QWidget *parent = nullptr);

    int perRow() const { return teamStatsPerRow(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place(int width);
    QList<QWidget *> m_cells;
    QList<TeamStatTile *> m_tiles;
};

} // namespace vo
