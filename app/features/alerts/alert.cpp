/*
 * Small conversions shared by the alert payloads: severities to and from text, label lookup, epoch
 * seconds to instants, and names for people. Input that cannot be read yields a default or none
 * rather than an error: an unknown severity is info, a bad time is none, and a person's text that
 * does not split into a name is kept, trimmed.
 */
#include "app/features/alerts/alert.h"

#include "lib/time/wire_instant.h"

#include <QRegularExpression>

#include <cmath>

namespace vo::alerts {

QString severityName(AlertSeverity severity)
{
    switch (severity) {
    case AlertSeverity::critical:
        return QStringLiteral("critical");
    case AlertSeverity::warning:
        return QStringLiteral("warning");
    case AlertSeverity::info:
        break;
    }
    return QStringLiteral("info");
}

AlertSeverity severityFromLabel(const std::optional<QString> &label)
{
    // The match is exact: a missing label or "Critical" falls through to info.
    if (label == QLatin1String("critical"))
        return AlertSeverity::critical;
    if (label == QLatin1String("warning"))
        return AlertSeverity::warning;
    return AlertSeverity::info;
}

std::optional<QString> Alert::label(const QString &key) const
{
    // The first entry wins when a key is listed twice.
    for (const auto &[k, v] : labels)
        if (k == key)
            return v;
    return std::nullopt;
}

Alert Alert::withSilence(std::optional<QDateTime> start, std::optional<QString> createdBy,
                         QDateTime endsAt) const
{
    Alert copy = *this;
    // Overwrites all three shelf fields, so an unknown start or creator clears an earlier one.
    copy.shelvedAt = std::move(start);
    copy.shelvedBy = std::move(createdBy);
    copy.shelvedUntil = std::move(endsAt);
    return copy;
}

std::optional<QDateTime> parseEpochSecondsUtc(const boost::json::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return wiretime::fromEpochSeconds(double(value->get_int64()));
    if (value->is_uint64())
        return wiretime::fromEpochSeconds(double(value->get_uint64()));
    // Truncation is toward zero: 1.9 gives 1 and -1.9 gives -1.
    if (value->is_double())
        return wiretime::fromEpochSeconds(std::trunc(value->get_double()));
    if (value->is_string()) {
        const auto &s = value->get_string();
        const QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
        // A decimal integer only: an optional sign and digits, nothing else.
        static const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
        qsizetype i = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
        // Refuses an empty text and a lone sign.
        if (i >= text.size())
            return std::nullopt;
        // Checked by hand because toLongLong also takes surrounding blanks.
        for (qsizetype j = i; j < text.size(); ++j)
            if (!isDigit(text[j]))
                return std::nullopt;
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        // Digits alone can still overflow 64 bits.
        if (!ok)
            return std::nullopt;
        return wiretime::fromEpochSeconds(double(n));
    }
    return std::nullopt;
}

QString actorName(const QString &text)
{
    const qsizetype at = text.lastIndexOf(u'@');
    // Covers a text without "@" (-1) and one that starts with its last "@" (0).
    if (at <= 0)
        return text.trimmed();
    const QString local = text.left(at).trimmed();
    if (local.isEmpty())
        return text.trimmed();
    static const QRegularExpression separators(QStringLiteral("[._]+"));
    const QStringList words = local.split(separators, Qt::SkipEmptyParts);
    // Empty pieces were skipped, so ".manager" before the "@" counts as one word and the whole
    // text stays.
    if (words.size() < 2)
        return text.trimmed();
    QStringList named;
    // Only the first letter changes: "shift.LEAD" becomes "Shift LEAD".
    for (const QString &w : words)
        named << w.left(1).toUpper() + w.mid(1);
    return named.join(u' ');
}

QString personOnAlert(const QString &who, const std::optional<QString> &viewer, const KnownPeople &people)
{
    if (const std::optional<QString> known = knownPersonName(who, viewer, people))
        return *known;
    return actorName(who);
}

} // namespace vo::alerts
