#include "sim/plant/plant.h"

#include <QCryptographicHash>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

quint64 hash64(quint64 seed, const QString &key, qint64 extra)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArray::number(seed));
    h.addData(QByteArrayView("|"));
    h.addData(key.toUtf8());
    h.addData(QByteArrayView("|"));
    h.addData(QByteArray::number(extra));
    const QByteArray d = h.result();
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(d.at(i));
    return v;
}

double unit(quint64 v)
{
    return double(v >> 11) / double(1ULL << 53);
}

Signal analog(QString tag, QString label, QString equipment, Signal::Kind kind, QString unit, int decimals,
              double base, double amp, double period, double noise, double min, double max, double warn,
              double alarm)
{
    return {std::move(tag),
            std::move(label),
            std::move(equipment),
            kind,
            std::move(unit),
            decimals,
            base,
            amp,
            period,
            noise,
            min,
            max,
            warn,
            alarm};
}

Site makeSite(QString slug, QString name, double bias)
{
    using K = Signal::Kind;
    Site s{std::move(slug), std::move(name), {}};
    // Tanks: level in percent; tank 2 runs high and crosses its alarm limit.
    s.instruments << analog("tank1_level", "Tank 1 level", "Tank 1", K::level, "percent", 1, 55 + bias, 18,
                            5400, 1.5, 0, 100, 80, 90)
                  << analog("tank2_level", "Tank 2 level", "Tank 2", K::level, "percent", 1, 74 + bias, 20,
                            3600, 1.5, 0, 100, 80, 90)
                  << analog("tank3_level", "Tank 3 level", "Tank 3", K::level, "percent", 1, 38 - bias, 12,
                            7200, 1.0, 0, 100, 80, 90);
    // Pumps: discharge pressure in bar; pump 3 surges past its limit now and then.
    s.instruments << analog("pump1_pressure", "Pump 1 pressure", "Pump 1", K::pressure, "pressurebar", 2, 4.2,
                            0.6, 900, 0.12, 0, 10, 6, 7)
                  << analog("pump2_pressure", "Pump 2 pressure", "Pump 2", K::pressure, "pressurebar", 2, 3.8,
                            0.5, 1300, 0.1, 0, 10, 6, 7)
                  << analog("pump3_pressure", "Pump 3 pressure", "Pump 3", K::pressure, "pressurebar", 2, 5.6,
                            1.6, 1700, 0.15, 0, 10, 6, 7);
    // Boilers: water temperature in °C; boiler 1 peaks above its alarm limit.
    s.instruments << analog("boiler1_temp", "Boiler 1 temperature", "Boiler 1", K::temperature, "celsius", 1,
                            82 + bias, 9, 2700, 0.8, 0, 120, 88, 92)
                  << analog("boiler2_temp", "Boiler 2 temperature", "Boiler 2", K::temperature, "celsius", 1,
                            71, 6, 4100, 0.6, 0, 120, 88, 92);
    // Flow in cubic metres an hour, which Grafana has no unit for: a custom
    // suffix, shown as written.
    s.instruments << analog("main_flow", "Main flow", "Main line", K::flow, "suffix:m³/h", 0, 120 + 4 * bias,
                            35, 5000, 4, 0, 250, 200, 230)
                  << analog("site_power", "Site power", "Site", K::power, "kwatt", 0, 410, 90, 6000, 12, 0,
                            800, 600, 700);
    for (int v = 1; v <= 4; ++v)
        s.instruments << Signal{QStringLiteral("valve%1_state").arg(v),
                                QStringLiteral("Valve %1").arg(v),
                                QStringLiteral("Valve %1").arg(v),
                                K::valve,
                                QString(),
                                0,
                                0,
                                0,
                                1200,
                                0,
                                0,
                                2,
                                2,
                                2};
    return s;
}

double smoothstep(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

// How far a stand draws its signal at an instant, 0 to 1.
double weightOf(const Stand &s, qint64 ms)
{
    if (ms <= s.fromMs)
        return 0;
    const double ramp = double(std::max<qint64>(s.rampMs, 1));
    double w = smoothstep(double(ms - s.fromMs) / ramp);
    if (s.untilMs && ms > *s.untilMs)
        w *= 1 - smoothstep(double(ms - *s.untilMs) / ramp);
    return w;
}

// The demo's standing situation: each reading behind a standing alert stands
// in its rule's band from a little before the alert's onset (the alert book
// holds the alerts), quiet inside its limits for the hour and more before,
// and boiler 2 runs in its warning band, which no alert rule watches.
struct StandingReading {
    const char *tag;
    double level;
    int minutesBeforeStart; // when the reading began to rise to it
    bool quietBefore;
};
constexpr StandingReading kStanding[] = {
    // Each crosses its limit about a minute before its alert's onset, as a
    // rule fires on the evaluation after the crossing.
    {"tank2_level", 92.5, 28, true},   // "Tank 2 level high", from 25 minutes before the start
    {"tank3_level", 93.0, 23, true},   // "Tank 3 level high", from 20, acknowledged
    {"boiler1_temp", 90.0, 153, true}, // "Boiler 1 running warm", from 150
    {"pump3_pressure", 6.5, 53, true}, // "Pump 3 pressure elevated", from 50, shelved
    {"boiler2_temp", 89.8, 40, false}, // its warning band, which no rule watches
};
constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kQuietMs = 90 * kMinuteMs;

} // namespace

QString Signal::unitText() const
{
    if (unit == QLatin1String("percent"))
        return QStringLiteral("%");
    if (unit == QLatin1String("pressurebar"))
        return QStringLiteral("bar");
    if (unit == QLatin1String("celsius"))
        return QStringLiteral("°C");
    if (unit == QLatin1String("kwatt"))
        return QStringLiteral("kW");
    if (unit.startsWith(QLatin1String("suffix:")))
        return unit.mid(7);
    return unit;
}

QString Signal::displayText(double value) const
{
    // Grafana's rounding (half up at the shown decimals) of the three decimals
    // a query answer carries. Bar and kilowatts take SI prefixes in Grafana,
    // which the plant's ranges never reach (1 bar to 10 bar, below 1,000 kW).
    const double answered = std::round(value * 1000) / 1000;
    const double f = std::pow(10.0, decimals);
    const QString number = QString::number(std::floor(answered * f + 0.5) / f, 'f', decimals);
    if (unit.isEmpty())
        return number;
    return unit == QLatin1String("percent") ? number + unitText() : number + QLatin1Char(' ') + unitText();
}

const Signal *Site::signal(const QString &tag) const
{
    for (const Signal &s : instruments)
        if (s.tag == tag)
            return &s;
    return nullptr;
}

QList<const Signal *> Site::ofKind(Signal::Kind kind) const
{
    QList<const Signal *> out;
    for (const Signal &s : instruments)
        if (s.kind == kind)
            out << &s;
    return out;
}

Plant::Plant(quint64 seed, std::optional<qint64> historyStartMs, std::optional<qint64> startedMs)
    : m_seed(seed), m_historyStartMs(historyStartMs), m_startedMs(startedMs)
{
    m_sites << makeSite(QStringLiteral("north-works"), QStringLiteral("North Works Water Treatment"), 0)
            << makeSite(QStringLiteral("river-plant"), QStringLiteral("River Plant Boiler House"), 4)
            << makeSite(QStringLiteral("harbour-depot"), QStringLiteral("Harbour Fuel Depot"), -3)
            << makeSite(QStringLiteral("demo"), QStringLiteral("Demo Plant"), 2);
    if (!m_startedMs)
        return;
    for (const Site &site : std::as_const(m_sites))
        for (const StandingReading &r : kStanding) {
            const Signal *signal = site.signal(QLatin1String(r.tag));
            if (!signal)
                continue;
            const qint64 rise = *m_startedMs - r.minutesBeforeStart * kMinuteMs;
            // Kept below the quiet level, drawn there over twenty minutes, and
            // from there to the standing one over three.
            if (r.quietBefore)
                stand(site.slug, signal->tag,
                      Stand{quietLevel(*signal), rise - kQuietMs, rise, 20 * kMinuteMs, true});
            stand(site.slug, signal->tag, Stand{r.level, rise, std::nullopt, 3 * kMinuteMs});
        }
}

void Plant::stand(const QString &slug, const QString &tag, Stand stand)
{
    const Site *s = site(slug);
    if (!s || !s->signal(tag))
        return;
    m_stands[slug + QLatin1Char('/') + tag].push_back(stand);
}

void Plant::release(const QString &slug, const QString &tag, qint64 atMs)
{
    const auto it = m_stands.find(slug + QLatin1Char('/') + tag);
    if (it == m_stands.end())
        return;
    for (Stand &s : *it)
        if (!s.untilMs || *s.untilMs > atMs)
            s.untilMs = std::max(atMs, s.fromMs);
}

bool Plant::standing(const Site &site, const Signal &signal, qint64 ms) const
{
    const auto it = m_stands.constFind(site.slug + QLatin1Char('/') + signal.tag);
    if (it == m_stands.cend())
        return false;
    return std::any_of(it->begin(), it->end(), [ms](const Stand &s) { return weightOf(s, ms) > 0; });
}

double Plant::quietLevel(const Signal &signal)
{
    if (signal.kind == Signal::Kind::valve)
        return double(valveOpen);
    return signal.warn - 0.1 * (signal.max - signal.min);
}

const Site *Plant::site(const QString &slug) const
{
    for (const Site &s : m_sites)
        if (s.slug == slug)
            return &s;
    return nullptr;
}

Plant::Stream &Plant::stream(const QString &key) const
{
    // Bounded: long runs of the stand-in ask for ever new instants. Checked
    // here, before a stream is handed out, so that no stream in use goes.
    constexpr qsizetype kKept = 1 << 20;
    if (m_drawCount >= kKept) {
        m_draws.clear();
        m_drawCount = 0;
    }
    return m_draws[key];
}

double Plant::draw(const QString &key, Stream &stream, qint64 bucket) const
{
    if (const auto it = stream.constFind(bucket); it != stream.cend())
        return *it;
    const double v = unit(hash64(m_seed, key, bucket));
    stream.insert(bucket, v);
    ++m_drawCount;
    return v;
}

double Plant::value(const Site &site, const Signal &signal, qint64 ms) const
{
    const QString key = site.slug + QLatin1Char('/') + signal.tag;
    Stream &draws = stream(key);
    const auto stands = m_stands.constFind(key);
    if (signal.kind == Signal::Kind::valve) {
        // Valves hold a state for a stretch of time; a rare stretch is a fault.
        const qint64 bucket = qint64(std::floor(double(ms) / (signal.periodSeconds * 1000)));
        const double r = draw(key, draws, bucket);
        double state = r < 0.04 ? valveFault : r < 0.4 ? valveClosed : valveOpen;
        if (stands != m_stands.cend())
            for (const Stand &s : *stands)
                if (weightOf(s, ms) >= 0.5 && (!s.ceiling || state == double(valveFault)))
                    state = s.level;
        return state;
    }
    const double t = double(ms) / 1000.0;
    const double p = draw(key, draws, -1) * 2 * M_PI; // in [0, 2π)
    double v = signal.base + signal.amplitude * std::sin(2 * M_PI * t / signal.periodSeconds + p) +
               0.3 * signal.amplitude * std::sin(2 * M_PI * t / (signal.periodSeconds * 0.23) + 2 * p);
    // Noise interpolated between 10-second knots, so any sampling of the same instant agrees.
    const double knot = t / 10.0;
    const qint64 k0 = qint64(std::floor(knot));
    const double f = knot - double(k0);
    const auto unitNoise = [&](qint64 bucket) { return draw(key, draws, bucket) * 2 - 1; }; // in [-1, 1]
    const double noise = (1 - f) * unitNoise(k0) + f * unitNoise(k0 + 1);
    v += signal.noise * noise;
    if (stands != m_stands.cend()) {
        // Drawn from where the reading was to a small wobble around the
        // level, in the order the stands were made.
        const double wobble =
            0.03 * signal.amplitude * std::sin(2 * M_PI * t / 600 + p) + signal.noise / 3 * noise;
        for (const Stand &s : *stands)
            if (const double w = weightOf(s, ms); w > 0 && (!s.ceiling || v > s.level + wobble))
                v += (s.level + wobble - v) * w;
    }
    return std::clamp(v, signal.min, signal.max);
}

} // namespace sim
