/*
 * Masks what looks like a secret in URLs and free text. URLs are taken apart and each query value
 * is judged by its name and length. redactSecrets first sends URLs with a query through that rule,
 * then masks header values, bearer and basic credentials, JWTs and finally key-value pairs, each
 * pass working on the result of the one before. Names, separators and quotes are kept so the text
 * stays readable.
 */
#include "app/core/observability/redaction.h"

#include "lib/http/url.h"

#include <QRegularExpression>

namespace vo {

namespace {

// Keys that hold a code but no secret; they help reading a failure.
bool isDiagnosticCode(const QString &key)
{
    static const QStringList kinds{
        QStringLiteral("status"),     QStringLiteral("error"),    QStringLiteral("http"),
        QStringLiteral("httpstatus"), QStringLiteral("response"), QStringLiteral("exit"),
        QStringLiteral("country"),    QStringLiteral("currency"), QStringLiteral("language")};
    QString k = key.toLower();
    k.remove(QLatin1Char('_'));
    k.remove(QLatin1Char('-'));
    if (!k.endsWith(QLatin1String("code")))
        return false;
    // status_code was reduced to statuscode, and without its last four letters leaves status,
    // which is listed. auth_code leaves auth and a bare code leaves nothing, so both are masked.
    return kinds.contains(k.chopped(4));
}

// The masked form of a value as written: its quotes stay, whatever was between them goes.
QString maskedValue(const QString &value)
{
    for (const QLatin1String quote : {QLatin1String("\\\""), QLatin1String("\""), QLatin1String("'")}) {
        if (!value.startsWith(quote))
            continue;
        // Twice the quote's length is required so that a lone quote is not taken for both ends,
        // and a final quote behind a backslash counts as part of the value. An unclosed value gets
        // only its opening quote back.
        const bool closed = value.size() >= 2 * quote.size() && value.endsWith(quote) &&
                            !(quote.size() == 1 && value.endsWith(QLatin1Char('\\') + quote));
        return quote + QLatin1String(kRedacted) + (closed ? QString(quote) : QString());
    }
    return QString::fromLatin1(kRedacted);
}

} // namespace

bool isSensitiveQueryName(const QString &name)
{
    static const char *const words[] = {"token", "secret", "password", "passwd", "key",       "sig",
                                        "auth",  "code",   "jwt",      "assertion", "credential", "session"};
    const QString lower = name.toLower();
    // Matches anywhere in the name, so access_token and sessionId both count.
    for (const char *w : words)
        if (lower.contains(QLatin1String(w)))
            return true;
    return false;
}

QString redactQueryValue(const QString &name, const QString &value)
{
    // Length decides for the other names: 40 characters stay, 41 are masked.
    if (isSensitiveQueryName(name) || value.size() > 40)
        return QString::fromLatin1(kRedacted);
    return value;
}

QString redactPathAndQuery(const QUrl &url)
{
    QString out = url.path(QUrl::FullyDecoded);
    if (out.isEmpty())
        out = QStringLiteral("/");
    const auto items = http::queryItems(url);
    if (items.isEmpty())
        return out;
    QStringList pairs;
    for (const auto &[name, value] : items)
        pairs.append(name + QLatin1Char('=') + redactQueryValue(name, value));
    return out + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

QString redactUrl(const QUrl &url)
{
    // Rebuilt from scheme, host, port, path and query alone, so user info and fragment are
    // dropped.
    QString prefix;
    if (!url.scheme().isEmpty())
        prefix = url.scheme() + QStringLiteral("://");
    if (!url.host().isEmpty()) {
        prefix += url.host(QUrl::FullyEncoded);
        if (url.port() >= 0)
            prefix += QLatin1Char(':') + QString::number(url.port());
    }
    return prefix + redactPathAndQuery(url);
}

QString redactSecrets(const QString &text)
{
    // The value runs to the next double quote or the line's end, blanks included: "Cookie: a=1;
    // b=2" becomes "Cookie: ***".
    static const QRegularExpression headers(
        QStringLiteral(R"((?i)\b(authorization|proxy-authorization|cookie|set-cookie|x-jwt-assertion|x-step-up)("?\s*[:=]\s*"?)[^"\n]*)"));
    static const QRegularExpression bearer(QStringLiteral(R"((?i)\b(bearer|basic)\s+[A-Za-z0-9\-._~+/]+=*)"));
    // A JSON object starting with a brace and a quote begins with eyJ in base64url; the third part
    // may be empty, as in an unsigned token.
    static const QRegularExpression jwt(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"));
    // A secret-looking key, its separator (JSON, single-quoted, escaped JSON or
    // key=value), and the value: a quoted one up to its closing quote, blanks
    // and all; a bare one up to the next delimiter.
    static const QRegularExpression keyed(
        QStringLiteral(
            R"(\b([A-Za-z0-9_]*(?:password|passwd|secret|token|jwt|assertion|credential|session|otp|totp))"
            R"([A-Za-z0-9_]*|[A-Za-z0-9_]*code[A-Za-z0-9_]*))"
            R"((\\?["']?\s*[:=]\s*))"
            R"((\\"[^\n]*?(?:\\"|$)|"(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?|[^\s"'&,;}]+))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression urlQuery(QStringLiteral(R"(\bhttps?://[^\s"'<>]+)"));

    QString out = text;
    // URLs first, so their query values follow the URL rule.
    QString rebuilt;
    qsizetype last = 0;
    auto it = urlQuery.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        rebuilt += out.mid(last, m.capturedStart() - last);
        const QUrl url(m.captured(), QUrl::TolerantMode);
        rebuilt += url.isValid() && url.hasQuery() ? redactUrl(url) : m.captured();
        last = m.capturedEnd();
    }
    rebuilt += out.mid(last);
    out = rebuilt;

    out.replace(headers, QStringLiteral("\\1\\2***"));
    out.replace(bearer, QStringLiteral("\\1 ***"));
    out.replace(jwt, QStringLiteral("***"));
    // Keep the key and separator; a value that is already masked stays as it is.
    rebuilt.clear();
    last = 0;
    for (auto keys = keyed.globalMatch(out); keys.hasNext();) {
        const auto m = keys.next();
        // Skipped without moving last, so the next append copies the pair unchanged.
        if (isDiagnosticCode(m.captured(1)))
            continue;
        // Copies everything up to the value, key and separator included. For "user=x password=abc"
        // that is "user=x password=", and the mask then replaces abc.
        rebuilt += QStringView(out).mid(last, m.capturedStart(3) - last);
        rebuilt += maskedValue(m.captured(3));
        last = m.capturedEnd(3);
    }
    rebuilt += QStringView(out).mid(last);
    return rebuilt;
}

} // namespace vo
