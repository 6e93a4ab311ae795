/*
 * Opens the INI-backed store and turns what it returns into the requested type. The file holds
 * text, so numbers and flags come back as strings after a reload. Each convert overload therefore
 * parses text and answers with the key's default when that fails.
 */
#include "app/core/config/preferences.h"

#include <QDir>
#include <QStandardPaths>

namespace vo {

std::shared_ptr<Preferences> Preferences::openDefault()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(dir);
    return std::make_shared<Preferences>(dir + QStringLiteral("/preferences.ini"));
}

Preferences::Preferences(const QString &iniPath) : m_settings(iniPath, QSettings::IniFormat) {}

bool Preferences::convert(const QVariant &v, bool fallback)
{
    const QString s = v.toString().trimmed().toLower();
    // A flag set in this run can still be a real bool; one reloaded from the file is text.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    // Other text, "1" and "yes" included, gives the default.
    return fallback;
}

int Preferences::convert(const QVariant &v, int fallback)
{
    bool ok = false;
    // A number out of range clears ok as well: 3000000000 does not fit an int and gives the
    // default.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

qint64 Preferences::convert(const QVariant &v, qint64 fallback)
{
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

double Preferences::convert(const QVariant &v, double fallback)
{
    bool ok = false;
    const double n = v.toString().trimmed().toDouble(&ok);
    return ok ? n : fallback;
}

QString Preferences::convert(const QVariant &v, const QString &fallback)
{
    if (v.typeId() == QMetaType::QStringList) {
        // An INI value with a comma reads back as a list; join it again.
        return v.toStringList().join(QLatin1Char(','));
    }
    return v.canConvert<QString>() ? v.toString() : fallback;
}

QStringList Preferences::convert(const QVariant &v, const QStringList &fallback)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    // An INI file writes a one-item list like plain text, so a single text is read as a list of
    // one.
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
    return fallback;
}

} // namespace vo
