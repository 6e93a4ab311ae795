#include "app/rendering/instruments/recorder_chart.h"

#include "app/design_system/theme/theme_access.h"
#include "app/rendering/instruments/recorder_painter.h"

#include <QPainter>
#include <QPaintEvent>

namespace vo {

struct RecorderChart::State {
    RecorderChartParams params;
    std::optional<RecorderLayout> layout;
    std::shared_ptr<RecorderTraceCache> traces = std::make_shared<RecorderTraceCache>();
    bool layoutDirty = true;
};

RecorderChart::RecorderChart(QWidget *parent) : Themed<QWidget>(parent), d(std::make_unique<State>()) {}

RecorderChart::~RecorderChart() = default;

void RecorderChart::setParams(RecorderChartParams params)
{
    d->params = std::move(params);
    d->layoutDirty = true;
    update();
}

const RecorderChartParams &RecorderChart::params() const { return d->params; }

const std::optional<RecorderLayout> &RecorderChart::layout() const { return d->layout; }

void RecorderChart::resizeEvent(QResizeEvent *event)
{
    d->layoutDirty = true;
    QWidget::resizeEvent(event);
}

void RecorderChart::appearanceChanged()
{
    d->layoutDirty = true;
    Themed<QWidget>::appearanceChanged();
}

void RecorderChart::paintEvent(QPaintEvent *)
{
    const ThemePtr theme = themeOf(this);
    if (!d->params.series || !theme)
        return;
    RecorderPainter base;
    base.series = d->params.series;
    base.leftUnit = d->params.leftUnit;
    base.rightUnit = d->params.rightUnit;
    base.style = RecorderStyle::of(*theme);
    base.compact = d->params.compact;
    base.isStale = d->params.isStale;
    base.instrument = d->params.instrument;
    if (d->layoutDirty) {
        d->layout = RecorderLayout::of(*d->params.series, QSizeF(size()), d->params.compact, d->params.panDomain,
                                       base.style.axisLabelStyle, d->params.leftUnit,
                                       d->params.interactive ? 46 : 0, d->params.rightUnit, std::nullopt);
        d->layoutDirty = false;
    }
    base.layout = d->layout;
    base.coverageVersion = recorderCoverageVersion(base.layout);
    base.traces = d->traces;
    QPainter p(this);
    base.paint(p, QSizeF(size()));
}

} // namespace vo

#include "moc_recorder_chart.cpp"
