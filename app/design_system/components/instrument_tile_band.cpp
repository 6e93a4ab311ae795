// The band and mark strip of an instrument tile, as the tile sees them: a box
// of the rung's band height and a strip under it. The band is drawn as its
// bare raised track over the domain; segments, pointer and pegging chevrons,
// and the mark labels, are drawn by the band and mark-label painters when they
// are wired in here.

#include "app/design_system/components/instrument_tile_parts.h"

#include <QPainter>
#include <QPainterPath>

namespace vo::instrument_tile {

namespace {

struct TrackPlace {
    double top;
    double height;
};

TrackPlace trackOf(InstrumentRung rung)
{
    switch (rung) {
    case InstrumentRung::comfortable:
        return {4, 6};
    case InstrumentRung::phone:
        return {3, 6};
    default:
        return {2, 4};
    }
}

} // namespace

double bandHeightOf(InstrumentRung rung)
{
    switch (rung) {
    case InstrumentRung::comfortable:
        return 14;
    case InstrumentRung::phone:
        return 12;
    case InstrumentRung::stacked:
    case InstrumentRung::ledger:
        return 8;
    case InstrumentRung::ledgerBare:
    case InstrumentRung::valueOnly:
        break;
    }
    return 0;
}

void paintTileBand(QPainter &p, const QRectF &box, const InstrumentReading &reading, InstrumentRung rung,
                   const QColor &keyline, const VorantisTheme &theme)
{
    Q_UNUSED(keyline);
    // A band needs a domain to stand for; without one it keeps its room empty.
    if (!reading.min || !reading.max || !(*reading.min < *reading.max) || box.width() <= 0)
        return;
    const TrackPlace t = trackOf(rung);
    const QRectF track(box.left(), box.top() + t.top, box.width(), t.height);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors->bandNeutral);
    p.drawRoundedRect(track, t.height / 2, t.height / 2);
    p.restore();
}

void paintTileMarks(QPainter &p, const QRectF &strip, const InstrumentReading &reading,
                    const VorantisTheme &theme)
{
    Q_UNUSED(p);
    Q_UNUSED(strip);
    Q_UNUSED(reading);
    Q_UNUSED(theme);
}

} // namespace vo::instrument_tile
