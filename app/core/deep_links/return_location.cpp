#include "app/core/deep_links/return_location.h"

#include "lib/router/location.h"

#include <QUrl>

namespace vo {

bool isPlainInAppPath(const QString &text)
{
    if (!text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("//")))
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u < 32 || u == 127)
            return false;
    }
    return true;
}

namespace {

bool isEntryPoint(const QString &text)
{
    return text == QLatin1String("/login") || text == QLatin1String("/splash") || text == QLatin1String("/");
}

} // namespace

std::optional<QString> safeReturnLocation(const std::optional<QString> &candidate)
{
    if (!candidate || candidate->isEmpty())
        return std::nullopt;
    const QString &raw = *candidate;
    if (!isPlainInAppPath(raw) || isEntryPoint(raw))
        return std::nullopt;
    const QUrl url(raw, QUrl::TolerantMode);
    if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty())
        return std::nullopt;
    // An escaped "/", "\" or control character must not pass in disguise; a
    // text whose escapes do not decode is refused rather than guessed at.
    // Later rounds may meet a literal "%" left by the previous one; the
    // well-formed escapes around it are still decoded and checked.
    QString form = raw;
    for (int round = 0; form.contains(QLatin1Char('%')); ++round) {
        if (round == 4)
            return std::nullopt; // escapes nested deeper than any honest link
        const auto decoded = round == 0 ? router::percentDecode(form) : router::percentDecodeWellFormed(form);
        if (!decoded)
            return std::nullopt;
        if (*decoded == form)
            break; // only literal "%" left
        form = *decoded;
        if (!isPlainInAppPath(form) || isEntryPoint(form))
            return std::nullopt;
    }
    return raw;
}

QString returnQuery(const std::optional<QString> &candidate)
{
    const auto safe = safeReturnLocation(candidate);
    if (!safe)
        return {};
    return QStringLiteral("?from=") + router::encodeQueryComponent(*safe);
}

} // namespace vo
