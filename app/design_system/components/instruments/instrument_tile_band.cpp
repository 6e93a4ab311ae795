// The band and mark strip of an instrument tile, as the tile sees them: a box
// of the rung's band height and a strip under it, drawn by the tile's band
// (which keeps the pointer's glide) and the mark labels.

#include "app/design_system/components/instruments/instrument_tile_engine.h"

#include "app/design_system/components/instruments/instrument_band.h"

#include <QPainter>

namespace vo::instrument_tile {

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

InstrumentBandGeometry bandGeometryOf(InstrumentRung rung)
{
    switch (rung) {
    case InstrumentRung::comfortable:
        return InstrumentBandGeometry::comfortableTile();
    case InstrumentRung::phone:
        return InstrumentBandGeometry::phoneTile();
    default:
        return InstrumentBandGeometry::compactTile();
    }
}

void paintTileBand(QPainter &p, const QRectF &box, InstrumentBand &band, InstrumentRung rung,
                   const QColor &keyline, const QWidget *host)
{
    if (box.width() <= 0)
        return;
    band.setGeometry(bandGeometryOf(rung));
    band.setKeylineColor(keyline);
    band.paint(p, box.topLeft(), box.width(), host);
}

void paintTileMarks(QPainter &p, const QRectF &strip, const InstrumentReading &reading, const QWidget *host)
{
    if (strip.width() <= 0 || strip.height() <= 0)
        return;
    InstrumentMarkLabels(reading, strip.height()).paint(p, strip.topLeft(), strip.width(), host);
}

} // namespace vo::instrument_tile
