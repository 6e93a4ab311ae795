#include "app/core/deep_links/return_location.h"

#include "lib/router/location.h"

#include <QStringDecoder>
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

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Decodes every well-formed escape and keeps a stray "%" as it stands, so
// that one stray "%" cannot hide an escape elsewhere in the text. None when
// the decoded bytes are not UTF-8.
std::optional<QString> decodeWellFormedEscapes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 2 < text.size()) {
            const int hi = hexDigit(text.at(i + 1));
            const int lo = hexDigit(text.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                bytes.append(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.append(QStringView(text).mid(i, 1).toUtf8());
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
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
        const auto decoded = round == 0 ? router::percentDecode(form) : decodeWellFormedEscapes(form);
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
