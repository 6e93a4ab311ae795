#pragma once

// The instrument tile: one reading drawn as a plant instrument (label, figure
// with unit or state word, limit glyph and word, band), fitted to whatever box
// the dashboard gives it by walking down a ladder of presentations.

#include "app/design_system/components/instrument_reading.h"
#include "app/design_system/tokens/effects.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vo {

struct VorantisTheme;

// The presentations a tile walks down, tallest first.
enum class InstrumentRung { comfortable, phone, stacked, ledger, ledgerBare, valueOnly };
QString diagnosticText(InstrumentRung rung);
// The form a rung paints in.
InstrumentForm formOf(InstrumentRung rung);
// The rungs from the form's own down to the barest.
std::vector<InstrumentRung> ladderFrom(InstrumentForm form);

// Shortens a label to a width, counting user-perceived characters: keeps a
// tag's identifying end behind a middle ellipsis before cutting at the end,
// and never goes below the floor text.
QString fitInstrumentLabel(const QString &label, const std::function<double(const QString &)> &measure,
                           double maxWidth);
// The end of a label from its 6th-last non-space character ("PT-104"), or none.
std::optional<QString> instrumentLabelTail(const QString &label);
// The shortest form a label takes: its first three characters and "…".
QString instrumentLabelFloorText(const QString &label);

// Which limit word and glyph a reading shows.
struct InstrumentIndicator {
    InstrumentFamily family = InstrumentFamily::neutral;
    std::optional<QString> word;
    bool glyph = false;
    bool operator==(const InstrumentIndicator &) const = default;

    static InstrumentIndicator of(const InstrumentReading &reading);
};

// The colours of a value-mapped state.
struct InstrumentMappedPaint {
    QColor fill;
    std::optional<BorderSide> border;
    QColor ink; // text and glyph on the fill
    int weight = 700;
    bool operator==(const InstrumentMappedPaint &) const = default;

    static InstrumentMappedPaint resolve(const VorantisTheme &theme, const InstrumentReading &reading);
    static InstrumentMappedPaint resolve(const QWidget *context, const InstrumentReading &reading);
};

} // namespace vo
