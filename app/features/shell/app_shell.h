#pragma once

// The navigation shell around the five branches: a rail of destinations on the
// left and the branch container beside it. A destination shows its branch with
// the stack it had; choosing the current one again returns to its first page.

#include "app/design_system/components/solvane_control.h"
#include "app/design_system/theme/themed_widget.h"

#include <QPushButton>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace router {
class Router;
}
namespace reactive {
class Container;
}

namespace vo {

struct ShellDestination {
    QString key; // objectName of its button
    QString label;
};

// The five branches in the order of the route table.
const std::vector<ShellDestination> &shellDestinations();

class RailButton final : public Themed<QPushButton> {
    Q_OBJECT
public:
    explicit RailButton(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover = false;
};

// The active site's name above the destinations; opens the site switcher.
// Shown only while the user has more than one site.
class ShellSiteButton final : public SolvaneControl {
    Q_OBJECT
public:
    explicit ShellSiteButton(QWidget *parent = nullptr);
    void setSiteName(const QString &name);
    QString siteName() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

class AppShell final : public Themed<QWidget> {
    Q_OBJECT
public:
    // With a container the rail carries the site button.
    AppShell(router::Router &router, QWidget *branchContainer, QWidget *parent = nullptr,
             reactive::Container *container = nullptr);

    RailButton *destinationButton(int index) const { return m_buttons.at(size_t(index)); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<router::Router> m_router;
    std::vector<RailButton *> m_buttons;
};

} // namespace vo
