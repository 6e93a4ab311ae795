#pragma once

// The team branch until its hub is built: the title, the three tabs, and one
// on-call board view of the active site for both the "On call" and the
// "Escalation" tab, kept across tab switches so that what it holds (open
// lists, a pending jump) survives them. A new active site gets a new view.

#include "app/design_system/theme/themed_widget.h"
#include "app/routing/app_screens.h"
#include "lib/reactive/reactive.h"

#include <QPointer>
#include <QString>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace vo {

class OnCallBoardView;
class SolvaneSegmented;

class TeamOnCallScreen final : public ThemedWidget {
    Q_OBJECT
public:
    // `go` opens a location; by default the application's router does.
    TeamOnCallScreen(reactive::Container &container, TeamTab tab,
                     std::function<void(const QString &)> go = {}, QWidget *parent = nullptr);

    TeamTab tab() const { return m_tab; }
    void setTab(TeamTab tab);
    // The board view of the active site; none before the first on-call tab or without a site.
    OnCallBoardView *boardView() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void siteChanged();
    void showTab();

    reactive::Container &m_container;
    TeamTab m_tab;
    std::function<void(const QString &)> m_go;
    QString m_siteSlug;
    QString m_siteName;
    SolvaneSegmented *m_tabs;
    QWidget *m_tabBand;
    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_pageColumn;
    QWidget *m_people;
    QPointer<OnCallBoardView> m_view;
};

} // namespace vo
