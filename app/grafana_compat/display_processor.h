#pragma once

// Turns the values of one field into display values: text with unit prefix and
// suffix, numeric value, colour and position in the field's range.

#include "app/grafana_compat/color_name_resolver.h"
#include "app/data/models/data_frame.h"
#include "app/grafana_compat/display_value.h"
#include "app/grafana_compat/scale_calculator.h"
#include "app/grafana_compat/value_formats.h"

#include <boost/json/value.hpp>

#include <memory>
#include <optional>

namespace vo {

// Made once per field; everything not depending on the value is fixed then.
// Belongs to its caller; not for use from several threads.
class DisplayProcessor {
public:
    DisplayProcessor(const Field &field, const ColorNameResolver &theme);

    // Never fails: values of any type are shown, what is no number as text.
    DisplayValue operator()(const boost::json::value &value, std::optional<int> adjacentDecimals = std::nullopt) const;

    bool isDateUnit() const { return m_dateUnit; }
    bool showsMilliseconds() const { return m_showMs; }
    const QString &unit() const { return m_unit; }

private:
    const ColorNameResolver *m_theme;
    QString m_unit;
    bool m_dateUnit = false;
    bool m_showMs = false;
    bool m_trim = false;
    bool m_stringUnit = false;
    UnitFormatter m_formatter;
    ScaleCalculator m_scale;
    std::optional<std::vector<ValueMapping>> m_mappings;
    std::optional<int> m_decimals;
    std::optional<QString> m_noValue;
    mutable std::optional<ColorScaleValue> m_minusInfinity;
};

// The theme must outlive the processor.
inline DisplayProcessor getDisplayProcessor(const Field &field, const ColorNameResolver &theme)
{
    return DisplayProcessor(field, theme);
}

} // namespace vo
