#pragma once

// Picks the time window of the data shown. The caller owns the presets and
// the active choice; the control only presents them and reports a choice.

#include "app/design_system/components/controls/solvane_control.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace vo {

struct TimeRangePreset {
    QString id;
    QString label;
    QString shortLabel;
    std::chrono::seconds duration{0};
    bool operator==(const TimeRangePreset &) const = default;
};

// The application's standard list (months of 30 days, a year of 365).
const QList<TimeRangePreset> &standardTimeRangePresets();

// The id of the standard preset exactly `spanMs` long, or none.
std::optional<QString> standardPresetIdForSpan(qint64 spanMs);

enum class TimeRangeControlVariant { compact, medium, expanded, segments };

// The first preset with that id, or none (a custom window).
std::optional<TimeRangePreset> activeTimeRangePreset(const QList<TimeRangePreset> &presets,
                                                     const std::optional<QString> &activeId);
QString timeRangeTriggerText(const std::optional<TimeRangePreset> &active, bool compact);
QString timeRangeAccessibleLabel(const std::optional<TimeRangePreset> &active);

class TimeRangeMenuTrigger : public SolvaneControl {
    Q_OBJECT
public:
    TimeRangeMenuTrigger(bool compact, QWidget *parent);
    void setState(const QList<TimeRangePreset> &presets, const std::optional<TimeRangePreset> &active);
    void setOnSelected(std::function<void(const TimeRangePreset &)> fn) { m_onSelected = std::move(fn); }
    bool isOpen() const { return m_open; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<> openMenu();

    bool m_compact;
    bool m_open = false;
    QList<TimeRangePreset> m_presets;
    std::optional<TimeRangePreset> m_active;
    std::function<void(const TimeRangePreset &)> m_onSelected;
};

class TimeRangeControl : public ThemedWidget {
    Q_OBJECT
public:
    explicit TimeRangeControl(TimeRangeControlVariant variant, QWidget *parent = nullptr);

    void setPresets(const QList<TimeRangePreset> &presets);
    void setActiveId(const std::optional<QString> &activeId);
    void setOnSelected(std::function<void(const TimeRangePreset &)> fn);
    // None hides the refresh button.
    void setOnRefresh(std::function<void()> fn);

    TimeRangeMenuTrigger *trigger() const { return m_trigger; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();
    QRectF stripRect() const;
    QList<QRectF> segmentRects(double maxWidth, double *height) const;
    double segmentWidth(const TimeRangePreset &p) const;

    TimeRangeControlVariant m_variant;
    QList<TimeRangePreset> m_presets;
    std::optional<QString> m_activeId;
    std::function<void(const TimeRangePreset &)> m_onSelected;
    std::function<void()> m_onRefresh;
    TimeRangeMenuTrigger *m_trigger = nullptr;
    QList<SolvaneControl *> m_segments;
    SolvaneControl *m_refresh = nullptr;
};

} // namespace vo
