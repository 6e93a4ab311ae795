#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace sim {

// One instrument of the demo plant and how its reading moves.
struct Signal {
    enum class Kind { level, pressure, temperature, flow, power, valve };
    QString tag;   // identifier used in queries ("tank1_level")
    QString label; // column name in query answers ("Tank 1 level")
    QString equipment;
    Kind kind = Kind::level;
    QString unit;     // Grafana unit id
    int decimals = 1; // as every demo panel of the signal shows it
    double base = 0, amplitude = 0, periodSeconds = 3600, noise = 0;
    double min = 0, max = 100;
    double warn = 0, alarm = 0; // upper limits; a reading at or above alarm is an active alarm

    // The unit as people write it ("%", "bar", "m³/h"), for texts and tables.
    QString unitText() const;
    // A reading as the demo panels show it: the value the query answers carry,
    // rounded half up to the signal's decimals as Grafana does, and the unit.
    QString displayText(double value) const;
};

struct Site {
    QString slug;
    QString name;
    QList<Signal> instruments;

    const Signal *signal(const QString &tag) const;
    QList<const Signal *> ofKind(Signal::Kind kind) const;
};

// Valve states, as numbers in answers and as mapped texts on dashboards.
enum ValveState { valveClosed = 0, valveOpen = 1, valveFault = 2 };

// A stretch over which a signal stands near a level instead of following its
// own course: drawn there over rampMs from fromMs on and, once it ends at
// untilMs, drawn back over as long. A ceiling only keeps the reading from
// rising past the level (a quiet stretch). A valve takes the state once it is
// halfway.
struct Stand {
    double level = 0;
    qint64 fromMs = 0;
    std::optional<qint64> untilMs;
    qint64 rampMs = 180'000;
    bool ceiling = false;
};

// The demo plant: a few sites of tanks, pumps, boilers and valves whose
// readings are smooth, deterministic functions of the seed and the time, so a
// window asked twice answers the same and some readings cross their limits.
class Plant {
public:
    // History begins at historyStartMs (epoch ms): earlier instants have no
    // readings. Without it every instant has one. From shortly before
    // startedMs, the demo's standing situation holds a few readings past
    // their limits, each quiet for the hour and more before it stood there,
    // so that its alarm's onset is where its reading crossed (without
    // startedMs they move freely).
    explicit Plant(quint64 seed, std::optional<qint64> historyStartMs = std::nullopt,
                   std::optional<qint64> startedMs = std::nullopt);

    quint64 seed() const { return m_seed; }
    std::optional<qint64> historyStartMs() const { return m_historyStartMs; }
    const QList<Site> &sites() const { return m_sites; }
    const Site *site(const QString &slug) const;

    // The reading of a signal at an instant (epoch milliseconds).
    double value(const Site &site, const Signal &signal, qint64 ms) const;

    // Stands a signal near a level (an alert rule fired by hand stands its
    // reading past its limit). Unknown sites and tags are ignored.
    void stand(const QString &slug, const QString &tag, Stand stand);
    // Ends, at atMs, every stand of the signal that is still open then.
    void release(const QString &slug, const QString &tag, qint64 atMs);
    // Whether a stand draws the signal at the instant.
    bool standing(const Site &site, const Signal &signal, qint64 ms) const;
    // Where a signal stands while it is kept quiet: inside its limits.
    static double quietLevel(const Signal &signal);

private:
    // The draws of one signal (site and tag), by bucket.
    using Stream = QHash<qint64, double>;
    Stream &stream(const QString &key) const;
    double draw(const QString &key, Stream &stream, qint64 bucket) const; // in [0, 1)

    quint64 m_seed;
    std::optional<qint64> m_historyStartMs;
    std::optional<qint64> m_startedMs;
    QList<Site> m_sites;
    // Draws already hashed: a dashboard's panels ask for the same signals over
    // the same spans, and each draw costs a SHA-256. Kept per signal, so that
    // a reading looks its signal up once for its three draws. The stand-in
    // answers on one thread.
    mutable QHash<QString, Stream> m_draws;
    mutable qsizetype m_drawCount = 0;
    QHash<QString, QList<Stand>> m_stands; // by site and tag, as the draws
};

} // namespace sim
