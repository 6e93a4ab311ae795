#pragma once

// The two general ways to start a report: the "Report" action at the end of
// every screen title row and settings section header, and the long press (or
// context menu) on a dashboard panel, which also names the panel under
// suspicion. Both are withdrawn while reporting is suppressed.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/theme/vorantis_theme.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QPainter;

namespace reactive {
class Container;
}

namespace vo {

struct ReportActionPaint {
    ThemePtr theme;
    QSizeF size;
    bool compact = false;
    bool hovered = false;
    bool pressed = false;
    double textScale = 1;
};

struct ReportActionLook {
    QColor foreground;
    QColor ink; // hover and press; invalid when idle
    double horizontalPadding = 0;
    double glyphSize = 18;
    double gap = 4;
    double minSide = 44;
    bool showsLabel = true;
    bool operator==(const ReportActionLook &) const = default;
};

ReportActionLook reportActionLook(const ReportActionPaint &ctx);
void paintReportAction(QPainter &p, const ReportActionPaint &ctx);

// Glyph U+E0CC and "Report" (the glyph alone when compact); a tap opens the
// composer without a suspect panel. Shows nothing and takes no room while
// reporting is suppressed.
class ReportAction final : public SolvaneControl {
    Q_OBJECT
public:
    explicit ReportAction(reactive::Container &container, QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // Whoever shows it (a title row laying itself out again) cannot bring it back while withdrawn.
    void setVisible(bool visible) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    reactive::Container &m_container;
    bool m_compact = false;
    bool m_suppressed = false;
};

// Runs the callback on a long press (the button held past the platform's
// hold interval without moving away) or a context-menu request on the child;
// taps and drags reach the child as before.
class PanelLongPressTarget final : public QWidget {
    Q_OBJECT
public:
    PanelLongPressTarget(std::function<void()> onLongPress, QWidget *child, QWidget *parent = nullptr);
    ~PanelLongPressTarget() override;

    // None: the child alone, no gesture.
    void setOnLongPress(std::function<void()> onLongPress);
    bool hasGesture() const { return bool(m_onLongPress); }
    QWidget *child() const { return m_child; }
    // What a long press does (tests, assistive technology).
    void longPress();
    // The press watcher's: a press on the child began or ended the hold.
    void startHold() { m_hold.start(); }
    void stopHold() { m_hold.stop(); }
    // A press on it is held and the long press is still to come.
    bool isHeld() const { return m_hold.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    // A context menu asked of the child (a right click, the menu key) that the child leaves.
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_onLongPress;
    QPointer<QWidget> m_child;
    QTimer m_hold;
};

// A panel tile that a long press reports, naming its panel.
class ReportLongPress final : public QWidget {
    Q_OBJECT
public:
    ReportLongPress(reactive::Container &container, qint64 panelId, QWidget *child,
                    QWidget *parent = nullptr);

    PanelLongPressTarget *target() const { return m_target; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    void sync(bool suppressed);

    reactive::Container &m_container;
    qint64 m_panelId = 0;
    PanelLongPressTarget *m_target;
};

} // namespace vo
