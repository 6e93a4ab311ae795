/*
 * Turns a panel's data frames into one ReadingState: what the value reads, and how and which way
 * it has left normal. resolveReading drives the rest. It picks a field, merges its configuration,
 * reduces it to one value and formats that, then derives the domain, safety family, active
 * segment, direction and limit. Threshold steps are looked up in their configured order but judged
 * in sorted order, and an index list links the two. Colours are resolved by the theme, parsed here
 * into a QColor, and then classified into a family.
 */
#include "app/rendering/readings/reading_state.h"

#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/grafana_compat/thresholds.h"
#include "app/grafana_compat/value_formats.h"
#include "app/grafana_compat/value_mappings.h"
#include "app/rendering/grafana_theme.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// NaN compares unequal to itself, so without the second test a state with no numeric value would
// not even equal its own copy.
bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Holds references, so it must not outlive the theme and palette it was built from.
struct ColorOf {
    const SolvaneGrafanaTheme &theme;
    const VorantisColors &palette;

    // A colour the theme returns in a form parseDisplayColor rejects becomes the secondary text
    // colour instead of failing.
    QColor operator()(const QString &name) const
    {
        return parseDisplayColor(theme.getColorByName(name)).value_or(palette.textSecondary);
    }
    // Passes the name along with the colour, because classification can decide on the name before
    // it looks at the hue.
    SafetyFamily family(const QString &name) const { return familyOf(palette, (*this)(name), name); }
};

std::optional<double> parseAlpha(const QString &text)
{
    bool ok = false;
    const double a = text.toDouble(&ok);
    return ok ? std::optional<double>(a) : std::nullopt;
}

// Accepts an optional sign and decimal digits, nothing else: "12.5", "50%" and an empty string
// give none.
std::optional<int> wholeNumber(const QString &text)
{
    static const QRegularExpression kWhole(QStringLiteral("^([+-]?)([0-9]+)$"));
    const auto m = kWhole.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Channels are clamped to 0-255 afterwards, so a long number only needs its sign kept.
    const QString digits = m.captured(2);
    // Nine digits reach at most 999,999,999, which fits an int. Longer input is replaced by a
    // billion, so the conversion cannot overflow and the clamp in parseRgb still ends at 0 or 255.
    const int magnitude = digits.size() > 9 ? 1'000'000'000 : digits.toInt();
    return m.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
}

// Takes the digits without the leading "#". They are checked first, since the conversions below
// ignore failure and would turn a bad digit into 0.
std::optional<QColor> parseHex(QStringView digits)
{
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return std::nullopt;
    }
    const auto nibble = [&](qsizetype i) { return QStringView(digits).mid(i, 1).toInt(nullptr, 16); };
    const auto byte = [&](qsizetype i) { return QStringView(digits).mid(i, 2).toInt(nullptr, 16); };
    switch (digits.size()) {
    case 3:
    case 4: {
        // A short digit stands for itself doubled, and 17 does that: "a" is 10, and 10 * 17 = 170
        // = 0xaa.
        const int r = nibble(0) * 17, g = nibble(1) * 17, b = nibble(2) * 17;
        const int a = digits.size() == 4 ? nibble(3) * 17 : 255;
        return QColor(r, g, b, a);
    }
    case 6:
    case 8:
        // Alpha is the last pair, as in CSS. QColor's own parser reads eight digits with alpha
        // first, so it can't replace this.
        return QColor(byte(0), byte(2), byte(4), digits.size() == 8 ? byte(6) : 255);
    default:
        return std::nullopt;
    }
}

// Reads what lies between the first "(" and the first ")". A missing or malformed channel rejects
// the whole colour, whereas a malformed alpha merely falls back to opaque. Parts after the fourth
// are ignored.
std::optional<QColor> parseRgb(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    const QStringList parts = text.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    if (parts.size() < 3)
        return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const auto n = wholeNumber(parts[i].trimmed());
        if (!n)
            return std::nullopt;
        channels[i] = std::clamp(*n, 0, 255);
    }
    double alpha = 1;
    if (parts.size() >= 4) {
        const auto a = parseAlpha(parts[3].trimmed());
        // NaN has to be caught before the clamp, which would let it through to the integer
        // conversion below, where it has no defined result.
        alpha = (a && !std::isnan(*a)) ? std::clamp(*a, 0.0, 1.0) : 1.0;
    }
    // Rounds to the nearest step: an alpha of 0.5 gives 127.5 and so 128.
    return QColor(channels[0], channels[1], channels[2], int(std::round(alpha * 255)));
}

// The limit the reading crossed, on the panel's scale.
std::optional<double> limitFor(const std::vector<ThresholdStep> &sorted, int activeIndex,
                               ReadingDirection direction, const std::optional<BandDomain> &domain,
                               bool percentage)
{
    // A step's value is its lower edge. Going high, the limit crossed is the active step's own
    // value; going low, it is the value of the step above. With steps at base, 10 and 80, a high
    // reading of 85 crossed 80, while a low reading of 5 crossed 10.
    std::optional<double> v;
    if (direction == ReadingDirection::high)
        v = sorted[size_t(activeIndex)].value;
    else if (direction == ReadingDirection::low && size_t(activeIndex) + 1 < sorted.size())
        v = sorted[size_t(activeIndex) + 1].value;
    // An open-ended base step has no finite edge, so there is no limit to show.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    if (!percentage)
        return v;
    if (!domain)
        return std::nullopt;
    // Percent steps are placed on the domain to get a value in the panel's unit: 80 on a domain of
    // 50 to 150 gives 50 + 0.8 * 100 = 130. Without a domain there is nothing to scale by, hence
    // the early return above.
    return domain->min + *v / 100.0 * (domain->max - domain->min);
}

QString optionalText(const std::optional<QString> &s)
{
    return s ? *s : QStringLiteral("null");
}

} // namespace

QString toString(ReadingDirection direction)
{
    switch (direction) {
    case ReadingDirection::none:
        return QStringLiteral("ReadingDirection.none");
    case ReadingDirection::high:
        return QStringLiteral("ReadingDirection.high");
    case ReadingDirection::low:
        return QStringLiteral("ReadingDirection.low");
    }
    return {};
}

// A field added to ReadingState has to be compared here too, and qHash may use no field that this
// skips, or equal states could hash differently.
bool ReadingState::operator==(const ReadingState &o) const
{
    return label == o.label && displayText == o.displayText && text == o.text && prefix == o.prefix &&
           suffix == o.suffix && sameNumber(value, o.value) && mapped == o.mapped &&
           mappedText == o.mappedText && family == o.family && direction == o.direction && outer == o.outer &&
           domain == o.domain && segments == o.segments && active == o.active && pegged == o.pegged &&
           isStale == o.isStale && noData == o.noData && limitText == o.limitText;
}

QString ReadingState::toString() const
{
    QString out = QStringLiteral("ReadingState(%1: \"%2\" %3 %4")
                      .arg(label, displayText, vo::toString(family), vo::toString(direction));
    if (outer)
        out += QStringLiteral(" outer");
    if (mapped)
        out += QStringLiteral(" mapped");
    if (noData)
        out += QStringLiteral(" noData");
    if (pegged)
        out += QStringLiteral(" pegged");
    out += QStringLiteral(" active=") + (active ? QString::number(*active) : QStringLiteral("null"));
    out += QStringLiteral(" domain=") + (domain ? domain->toString() : QStringLiteral("null"));
    return out + QLatin1Char(')');
}

std::size_t qHash(const ReadingState &s, std::size_t seed) noexcept
{
    // NaN has many bit patterns, while operator== treats them as equal. Hashing a fixed text in
    // its place gives them one hash.
    const std::size_t valueHash = std::isnan(s.value) ? ::qHash(QStringLiteral("NaN")) : ::qHash(s.value);
    seed = ::qHashMulti(seed, s.label, s.displayText, s.text, optionalText(s.prefix), optionalText(s.suffix),
                        valueHash, s.mapped, optionalText(s.mappedText), int(s.family), int(s.direction));
    // The has_value flag tells an unset active index from a stored -1. Leaving out the segments
    // can cause collisions but never makes equal states hash differently.
    return ::qHashMulti(seed, s.outer, s.domain ? qHash(*s.domain) : 0u, s.active.value_or(-1),
                        s.active.has_value(), s.pegged, s.isStale, s.noData, optionalText(s.limitText));
}

// Normal is the span from the first to the last neutral step. An active step above it is high, one
// below it low, and one inside it has no direction, even if it is itself coloured. For {neutral,
// warning, alarm} with index 2 the result is high and outer, because the warning step lies
// between. With no neutral step there is no normal to leave, so the direction is none.
std::pair<ReadingDirection, bool> directionOf(const std::vector<SafetyFamily> &families, int activeIndex)
{
    const auto firstIt = std::find(families.begin(), families.end(), SafetyFamily::neutral);
    if (firstIt == families.end())
        return {ReadingDirection::none, false};
    const int first = int(firstIt - families.begin());
    // Subtracting the reverse iterator from rend gives the position counted from 1, so 1 is taken
    // off to get the index of the last neutral step.
    const int last =
        int(families.rend() - std::find(families.rbegin(), families.rend(), SafetyFamily::neutral)) - 1;
    // Both ends are excluded: the neutral step the scan starts from or ends at, and the active
    // step itself.
    const auto anyNonNeutral = [&](int from, int to) {
        for (int i = from + 1; i < to; ++i)
            if (families[size_t(i)] != SafetyFamily::neutral)
                return true;
        return false;
    };
    if (last < activeIndex)
        return {ReadingDirection::high, anyNonNeutral(last, activeIndex)};
    if (activeIndex < first)
        return {ReadingDirection::low, anyNonNeutral(activeIndex, first)};
    return {ReadingDirection::none, false};
}

// A number field in a later frame still beats a text field in an earlier one, so the search goes
// on after the first candidate. The pointer refers into the frames and is valid as long as they
// are unchanged.
const Field *valueField(const std::vector<DataFrame> &frames)
{
    const Field *firstOther = nullptr;
    for (const auto &frame : frames)
        for (const auto &field : frame.fields) {
            if (field.type == FieldType::time)
                continue;
            if (field.type == FieldType::number)
                return &field;
            if (!firstOther)
                firstOther = &field;
        }
    return firstOther;
}

// Works on a copy and leaves the source field alone. A setting of the field itself wins over the
// panel default one by one: with a default unit and decimals, a field that sets only decimals
// keeps the default unit.
Field withDefaults(const Field &field, const std::optional<FieldConfigDefaults> &defaults)
{
    if (!defaults)
        return field;
    Field out = field;
    if (!field.config) {
        out.config = defaults;
        return out;
    }
    const FieldConfigDefaults &own = *field.config;
    // Starts empty, so a setting without a line here is lost for fields that have their own
    // configuration.
    FieldConfigDefaults merged;
    merged.unit = own.unit ? own.unit : defaults->unit;
    merged.decimals = own.decimals ? own.decimals : defaults->decimals;
    merged.min = own.min ? own.min : defaults->min;
    merged.max = own.max ? own.max : defaults->max;
    merged.thresholds = own.thresholds ? own.thresholds : defaults->thresholds;
    merged.mappings = own.mappings ? own.mappings : defaults->mappings;
    merged.color = own.color ? own.color : defaults->color;
    merged.noValue = own.noValue ? own.noValue : defaults->noValue;
    merged.displayName = own.displayName ? own.displayName : defaults->displayName;
    // Custom settings merge by top-level key, the field's value replacing the default's. A nested
    // object is replaced whole, not merged.
    boost::json::object custom = defaults->custom.value_or(boost::json::object());
    if (own.custom)
        for (const auto &kv : *own.custom)
            custom[kv.key()] = kv.value();
    merged.custom = std::move(custom);
    out.config = std::move(merged);
    return out;
}

// Matches ids exactly, including case, and accepts "avg" and "total" as aliases.
std::optional<ReducerID> reducerFromId(const QString &id)
{
    if (id == QLatin1String("lastNotNull"))
        return ReducerID::lastNotNull;
    if (id == QLatin1String("last"))
        return ReducerID::last;
    if (id == QLatin1String("mean") || id == QLatin1String("avg"))
        return ReducerID::mean;
    if (id == QLatin1String("max"))
        return ReducerID::max;
    if (id == QLatin1String("min"))
        return ReducerID::min;
    if (id == QLatin1String("sum") || id == QLatin1String("total"))
        return ReducerID::sum;
    return std::nullopt;
}

// A missing level or one of the wrong type ends as a null pointer and leads to the fallback.
// Unknown ids are dropped while the order of the others is kept, so ["median", "max"] gives just
// max.
std::vector<ReducerID> panelReducers(const Panel &panel)
{
    std::vector<ReducerID> out;
    const auto *reduce = panel.options.if_contains("reduceOptions");
    const auto *options = reduce ? reduce->if_object() : nullptr;
    const auto *calcs = options ? options->if_contains("calcs") : nullptr;
    if (calcs && calcs->is_array())
        for (const auto &c : calcs->get_array())
            if (c.is_string())
                if (auto id = reducerFromId(
                        QString::fromUtf8(c.get_string().data(), qsizetype(c.get_string().size()))))
                    out.push_back(*id);
    if (out.empty())
        out.push_back(ReducerID::lastNotNull);
    return out;
}

std::optional<QColor> parseDisplayColor(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t.startsWith(QLatin1Char('#')))
        return parseHex(QStringView(t).mid(1));
    if (t.startsWith(QLatin1String("rgb")))
        return parseRgb(t);
    return std::nullopt;
}

ReadingState resolveReading(const VorantisColors &palette, const std::vector<DataFrame> &frames, bool isStale,
                            const Panel &panel, const SolvaneGrafanaTheme &theme)
{
    const std::optional<FieldConfigDefaults> defaults =
        panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
    // Gives the reference below a named vector to bind to, so the panel's overrides are read
    // without a copy.
    const std::vector<FieldOverride> noOverrides;
    const auto &overrides = panel.fieldConfig ? panel.fieldConfig->overrides : noOverrides;
    const ColorOf colorOf{theme, palette};
    // Both callbacks refer to locals of this call and must not be kept beyond it.
    const FamilyOfName familyCallback = [&](const QString &name) { return colorOf.family(name); };
    const ColorOfName colorCallback = [&](const QString &name) { return colorOf(name); };

    const auto domainFrom = [&](const FieldConfigDefaults &c) {
        const ThresholdsMode mode = c.thresholds ? c.thresholds->mode : ThresholdsMode::absolute;
        const std::vector<ThresholdStep> steps =
            c.thresholds ? c.thresholds->steps : std::vector<ThresholdStep>{};
        return resolveBandDomain(familyCallback, c.max, c.min, mode, colorCallback, steps, c.unit);
    };

    ReadingState state;
    state.label = panel.title;
    state.isStale = isStale;

    const Field *source = valueField(frames);
    // With no field to show, the bands are still laid out from the panel defaults. The value stays
    // NaN and no segment is active.
    if (!source) {
        const FieldConfigDefaults c = defaults.value_or(FieldConfigDefaults{});
        state.displayText = state.text = c.noValue.value_or(QString());
        state.noData = true;
        state.domain = domainFrom(c);
        if (state.domain)
            state.segments = state.domain->segments;
        return state;
    }

    // Defaults are merged first, so the overrides act on the complete configuration.
    const Field field = applyFieldOverrides({withDefaults(*source, defaults)}, overrides).front();
    const FieldConfigDefaults config = field.config.value_or(FieldConfigDefaults{});

    // A panel may list several reducers, but a single reading uses the first. No result becomes
    // JSON null and is formatted like other values.
    const std::optional<boost::json::value> reduced = reduceFieldValue(panelReducers(panel).front(), field);
    const boost::json::value raw = reduced.value_or(boost::json::value());
    const DisplayProcessor processor = getDisplayProcessor(field, theme);
    const DisplayValue display = processor(raw);
    state.displayText = formattedValueToString(display);
    state.text = display.text;
    state.prefix = display.prefix;
    state.suffix = display.suffix;
    state.value = display.numeric;

    std::optional<MappingResult> mapping;
    if (config.mappings && !config.mappings->empty())
        mapping = getValueMappingResult(*config.mappings, raw);

    // Text counts as a state word even when no mapping matches it. Conversely, a missing number
    // that a mapping does match is a state word and not missing data.
    state.mapped = raw.is_string() || mapping.has_value();
    state.noData = !state.mapped && std::isnan(state.value);
    if (state.mapped)
        state.mappedText = display.text;

    const std::vector<ThresholdStep> steps =
        config.thresholds ? config.thresholds->steps : std::vector<ThresholdStep>{};
    const bool percentage = config.thresholds && config.thresholds->mode == ThresholdsMode::percentage;
    // Keeps original indexes instead of just sorting, because the active step found later has to
    // be translated into its sorted position.
    const std::vector<std::size_t> order = sortedThresholdOrder(steps);
    std::vector<ThresholdStep> sorted;
    sorted.reserve(steps.size());
    for (std::size_t i : order)
        sorted.push_back(steps[i]);
    const auto finiteCount = std::count_if(steps.begin(), steps.end(), [](const ThresholdStep &s) {
        return s.value && std::isfinite(*s.value);
    });

    // A state word has no place on a scale, so it gets neither domain nor segments, and for that
    // reason can't be pegged either.
    if (!state.mapped) {
        state.domain = domainFrom(config);
        if (state.domain)
            state.segments = state.domain->segments;
    }

    // A mapping's colour outranks the thresholds and sets the family alone, leaving direction and
    // limit unset.
    if (state.mapped && mapping && mapping->color) {
        state.family = familyOf(palette, colorOf(*mapping->color), *mapping->color);
    } else if (state.noData) {
        // neutral, no direction
    } else if (finiteCount > 0) {
        const QString colorMode = (config.color && !config.color->mode.isEmpty())
                                      ? config.color->mode
                                      : QStringLiteral("thresholds");
        // Missing data has already left this chain, so a NaN here belongs to a state word without
        // a mapping colour. It is looked up below every finite step.
        double probe = kMinusInfinity;
        if (!std::isnan(state.value)) {
            if (percentage) {
                double lo = 0, hi = 100;
                if (field.type == FieldType::number) {
                    lo = config.min.value_or(lo);
                    hi = config.max.value_or(hi);
                }
                // Percent steps need the value as a share of its range: 150 with a minimum of 0
                // and a maximum of 200 gives 0.75, probed as 75. If both limits equal the value, 0
                // / 0 is NaN and counts as 0.
                double t = (state.value - lo) / (hi - lo);
                if (std::isnan(t))
                    t = 0;
                probe = t * 100;
            } else {
                probe = state.value;
            }
        }
        const ThresholdStep *activeStep = getActiveThreshold(steps, probe);
        int activeIndex = -1;
        if (activeStep) {
            // This subtraction holds only if the lookup was given this same vector and returned a
            // pointer into it. With an order of {1, 2, 0}, original index 0 becomes sorted
            // position 2.
            const std::size_t original = std::size_t(activeStep - steps.data());
            const auto at = std::find(order.begin(), order.end(), original);
            activeIndex = at == order.end() ? -1 : int(at - order.begin());
        }

        // The colour mode decides the family, but the active step is still needed below for
        // segment, direction and limit.
        if (colorMode == QLatin1String("fixed")) {
            const QString fixed = config.color->fixedColor.value_or(QString::fromLatin1(kFallbackColor));
            state.family = colorOf.family(fixed);
        } else if (colorMode == QLatin1String("continuous-GrYlRd")) {
            const QColor c = (display.color ? parseDisplayColor(*display.color) : std::nullopt)
                                 .value_or(palette.textSecondary);
            // A blended colour has no name, so it is classified by the colour alone.
            state.family = familyOf(palette, c);
        } else if (activeStep) {
            state.family = colorOf.family(activeStep->color);
        }

        for (int i = 0; i < int(state.segments.size()); ++i)
            if (state.segments[size_t(i)].stepIndex == activeIndex) {
                state.active = i;
                break;
            }

        // Direction is judged by the steps' own colours, which can differ from the reading's
        // family in the fixed and continuous modes.
        if (state.family != SafetyFamily::neutral && activeIndex >= 0) {
            std::vector<SafetyFamily> families;
            families.reserve(sorted.size());
            for (const auto &s : sorted)
                families.push_back(colorOf.family(s.color));
            const auto [direction, outer] = directionOf(families, activeIndex);
            state.direction = direction;
            state.outer = outer;
            if (const auto limit = limitFor(sorted, activeIndex, direction, state.domain, percentage))
                state.limitText = formattedValueToString(processor(boost::json::value(*limit)));
        }
    } else if (state.domain && !state.domain->segments.empty()) {
        // Without a finite threshold there is no step to look up, so the first segment is taken as
        // active.
        state.active = 0;
    }

    // The ends belong to the domain: on 0 to 100, a reading of 100 is not pegged but 100.1 is.
    state.pegged = state.domain && !std::isnan(state.value) &&
                   (state.value < state.domain->min || state.value > state.domain->max);
    return state;
}

} // namespace vo
