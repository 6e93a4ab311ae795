/*
 * Turns an error answer into the denial the application keeps. The status is checked first, then
 * the refusal object is sought, and both message and address are read from that same object. An
 * address that fails a check on form, scheme, user information or host gives way to the configured
 * one, so a refusal with neither field still yields a denial.
 */
#include "app/core/session/beta_access_denial.h"

namespace vo {

namespace {
bool isDenial(const boost::json::object &o)
{
    const auto *e = o.if_contains("error");
    return e && e->is_string() && e->get_string() == "beta_access_required";
}

QString qstr(const boost::json::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

QString safeProductionUrl(const boost::json::value *value, const AppConfig &config)
{
    const QString fallback = config.productionWebUrl().toString(QUrl::FullyEncoded);
    if (!value || !value->is_string())
        return fallback;
    const QUrl url(qstr(value->get_string()).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return fallback;
    if (!url.userInfo().isEmpty())
        return fallback;
    const QString host = url.host().toLower();
    const QString domain = config.webDomain().toLower();
    // The dot is part of the comparison: for the domain example.org, app.example.org passes, while
    // badexample.org merely ends in the same letters and falls back.
    if (host.isEmpty() || (host != domain && !host.endsWith(QLatin1Char('.') + domain)))
        return fallback;
    return url.toString(QUrl::FullyEncoded);
}

const boost::json::object *betaAccessRefusalOf(const boost::json::value *body)
{
    if (!body || !body->is_object())
        return nullptr;
    const boost::json::object &top = body->get_object();
    // A detail object with the code wins over the top level. The pointer returned leads into the
    // body, which must outlive its use.
    if (const auto *detail = top.if_contains("detail");
        detail && detail->is_object() && isDenial(detail->get_object()))
        return &detail->get_object();
    return isDenial(top) ? &top : nullptr;
}

std::optional<BetaAccessDenial> parseBetaAccessDenial(int status, const boost::json::value *body,
                                                      const AppConfig &config)
{
    if (status != 403)
        return std::nullopt;
    const boost::json::object *refusal = betaAccessRefusalOf(body);
    if (!refusal)
        return std::nullopt;
    BetaAccessDenial d;
    if (const auto *m = refusal->if_contains("message"); m && m->is_string())
        d.message = qstr(m->get_string()).trimmed();
    d.productionUrl = safeProductionUrl(refusal->if_contains("productionUrl"), config);
    return d;
}

} // namespace vo
