#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <type_traits>

namespace vo {

// One preference: its key, its type and its default, declared once beside the
// code that owns it (e.g. `inline const PrefKey<QString> kActiveSiteSlug{"active_site_slug", {}};`).
template<typename T>
struct PrefKey {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, qint64>
                      || std::is_same_v<T, double> || std::is_same_v<T, QString> || std::is_same_v<T, QStringList>,
                  "preferences hold bool, int, qint64, double, text or a list of texts");
    const char *name;
    T defaultValue;
};

// A preference whose key is made at run time (one per site, say). The name is
// used as given: callers encode outside text in it, since "/" and "\" split
// keys into groups.
template<typename T>
struct RuntimePrefKey {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, qint64>
                      || std::is_same_v<T, double> || std::is_same_v<T, QString> || std::is_same_v<T, QStringList>,
                  "preferences hold bool, int, qint64, double, text or a list of texts");
    QString name;
    T defaultValue;
};

// The device-local preferences store: typed keys over an INI file.
// A value of the wrong type (a hand-edited file) reads as the key's default.
class Preferences {
public:
    // The store under the user's configuration directory.
    static std::shared_ptr<Preferences> openDefault();
    // The store in the given INI file (tests point it at a temporary directory).
    explicit Preferences(const QString &iniPath);

    template<typename T>
    T get(const PrefKey<T> &key) const
    {
        const QVariant v = m_settings.value(QLatin1String(key.name));
        if (!v.isValid())
            return key.defaultValue;
        return convert(v, key.defaultValue);
    }

    template<typename T>
    void set(const PrefKey<T> &key, const T &value)
    {
        m_settings.setValue(QLatin1String(key.name), QVariant::fromValue(value));
        m_settings.sync();
    }

    template<typename T>
    bool contains(const PrefKey<T> &key) const
    {
        return m_settings.contains(QLatin1String(key.name));
    }

    template<typename T>
    void remove(const PrefKey<T> &key)
    {
        m_settings.remove(QLatin1String(key.name));
        m_settings.sync();
    }

    template<typename T>
    T get(const RuntimePrefKey<T> &key) const
    {
        const QVariant v = m_settings.value(key.name);
        if (!v.isValid())
            return key.defaultValue;
        return convert(v, key.defaultValue);
    }

    template<typename T>
    void set(const RuntimePrefKey<T> &key, const T &value)
    {
        m_settings.setValue(key.name, QVariant::fromValue(value));
        m_settings.sync();
    }

    template<typename T>
    bool contains(const RuntimePrefKey<T> &key) const
    {
        return m_settings.contains(key.name);
    }

    template<typename T>
    void remove(const RuntimePrefKey<T> &key)
    {
        m_settings.remove(key.name);
        m_settings.sync();
    }

    QString fileName() const { return m_settings.fileName(); }

private:
    static bool convert(const QVariant &v, bool fallback);
    static int convert(const QVariant &v, int fallback);
    static qint64 convert(const QVariant &v, qint64 fallback);
    static double convert(const QVariant &v, double fallback);
    static QString convert(const QVariant &v, const QString &fallback);
    static QStringList convert(const QVariant &v, const QStringList &fallback);

    mutable QSettings m_settings;
};

} // namespace vo
