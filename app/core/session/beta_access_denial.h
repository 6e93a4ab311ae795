#pragma once

#include "app/core/config/app_config.h"

#include <QString>

#include <boost/json/value.hpp>

#include <optional>
#include <stdexcept>

namespace vo {

// The backend refuses this beta build to the user.
struct BetaAccessDenial {
    QString message;       // stored, never shown
    QString productionUrl; // always a usable https address on the application's own domain

    QString toString() const { return QStringLiteral("BetaAccessDenial(") + productionUrl + QLatin1Char(')'); }
    bool operator==(const BetaAccessDenial &) const = default;
};

class BetaAccessRequiredException : public std::runtime_error {
public:
    explicit BetaAccessRequiredException(BetaAccessDenial d)
        : std::runtime_error(("BetaAccessRequiredException(" + d.productionUrl + ")").toStdString()), denial(std::move(d))
    {
    }
    BetaAccessDenial denial;
};

// The object of an error body that says {"error": "beta_access_required"},
// at top level or inside an object under "detail"; null for any other body.
const boost::json::object *betaAccessRefusalOf(const boost::json::value *body);

// A denial only for status 403 with such a body.
std::optional<BetaAccessDenial> parseBetaAccessDenial(int status, const boost::json::value *body,
                                                      const AppConfig &config);

// The backend's address when it is https, carries no user information and its
// host is the application's web domain or below it; else the configured production address.
QString safeProductionUrl(const boost::json::value *value, const AppConfig &config);

} // namespace vo
