#pragma once

// Which panel views are inside the window, for the panels a report lists:
// every dashboard panel tile registers its view while it exists, and the
// capture asks whether any view of a panel shows some part of itself.

#include "lib/reactive/reactive.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>

namespace vo {

class PanelViewportRegistry {
public:
    void registerView(const QString &dashboardUid, qint64 panelId, QWidget *view);
    // Nothing when the view is not registered for the panel.
    void unregisterView(const QString &dashboardUid, qint64 panelId, QWidget *view);
    bool hasRegistrations(const QString &dashboardUid) const;
    // True when some registered view of the panel shows a part of itself in its window.
    bool isOnScreen(const QString &dashboardUid, qint64 panelId) const;
    int viewCount(const QString &dashboardUid, qint64 panelId) const;

private:
    using Key = QPair<QString, qint64>;
    QHash<Key, QList<QPointer<QWidget>>> m_views;
};

// Overlap with a positive area: touching edges do not count.
bool overlapsWindow(const QRectF &view, const QSizeF &window);
// Whether the widget is shown, laid out with a size, in a window, and some
// part of it (as its ancestors clip it) lies inside that window.
bool isViewOnScreen(const QWidget *view);

// Kept alive for the application.
extern const reactive::Provider<std::shared_ptr<PanelViewportRegistry>> panelViewportRegistryProvider;

// Holds a panel's view and keeps it registered under the dashboard and panel.
class PanelViewportObserver final : public QWidget {
    Q_OBJECT
public:
    PanelViewportObserver(std::shared_ptr<PanelViewportRegistry> registry, QString dashboardUid,
                          qint64 panelId, QWidget *child, QWidget *parent = nullptr);
    ~PanelViewportObserver() override;

    // Moves the registration to another registry, dashboard or panel.
    void setPanel(std::shared_ptr<PanelViewportRegistry> registry, QString dashboardUid, qint64 panelId);
    QWidget *child() const { return m_child; }
    qint64 panelId() const { return m_panelId; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    std::shared_ptr<PanelViewportRegistry> m_registry;
    QString m_uid;
    qint64 m_panelId = 0;
    QPointer<QWidget> m_child;
};

} // namespace vo
