#pragma once

// The widget that shows a router's pages: the top page of the root stack (or
// the shell with its branch navigators), with modal pages drawn above the page
// below them. A page's widget is built once, when it first shows, and lives as
// long as its stack entry; a page that follows its query is told each new one.

#include "lib/router/router.h"

#include <QPointer>
#include <QWidget>

#include <unordered_map>

namespace router {

// Lays out the navigators of the shell's branches and shows the current one.
class BranchContainer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setCurrentIndex(int index) = 0;
    virtual int currentIndex() const = 0;
};

// Shows only the current branch, switching at once.
class StackedBranchContainer final : public BranchContainer {
    Q_OBJECT
public:
    explicit StackedBranchContainer(const QList<QWidget *> &navigators, QWidget *parent = nullptr);
    void setCurrentIndex(int index) override;
    int currentIndex() const override { return m_current; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> m_navigators;
    int m_current = -1;
};

class RouterView final : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(Router &router, QWidget *parent = nullptr);

    Router &router() const { return m_router; }
    // The widget of the page on top (inside the shell when the shell is on top).
    QWidget *currentPage() const;
    QWidget *pageWidget(quint64 key) const;
    QWidget *shellWidget() const { return m_shell; }
    BranchContainer *branchContainer() const { return m_container; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Shown {
        QPointer<QWidget> widget;
        QString location; // the location the widget was built with or last told
    };

    void sync();
    QWidget *ensureWidget(const Page &page, QWidget *host, bool &built);
    void buildShell();

    Router &m_router;
    std::unordered_map<quint64, Shown> m_pages;
    QPointer<QWidget> m_shell;
    QPointer<BranchContainer> m_container;
    QList<QPointer<QWidget>> m_navigators;
    quint64 m_lastTopKey = 0;
};

} // namespace router
