// Grafana's "/api/org" as the dashboard-change feed reads it, for the
// organisation whose Live channel it subscribes to. Input: a status line and
// the body.
//
// An organisation is only ever a whole "id" within 64 bits, and the channel
// named after it reads that number back; every other answer is refused with
// an ApiException, a failed request with the transport's error.

#include "app/core/error/app_exception.h"
#include "app/features/live_updates/grafana_live_change_feed.h"
#include "fuzz/fuzz_async.h"
#include "lib/http/transport_error.h"

#include <boost/json.hpp>

#include <cmath>

namespace {

using vo::fuzz::require;

// The id the answer holds, read here on its own terms.
std::optional<qint64> expectedId(const vo::fuzz::Answer &answer,
                                 const std::optional<boost::json::value> &body)
{
    if (answer.status < 200 || answer.status > 299 || !body || !body->is_object())
        return std::nullopt;
    const boost::json::value *id = body->get_object().if_contains("id");
    if (!id)
        return std::nullopt;
    if (id->is_int64())
        return id->get_int64();
    if (id->is_uint64())
        return id->get_uint64() <= quint64(std::numeric_limits<qint64>::max())
                   ? std::optional(qint64(id->get_uint64()))
                   : std::nullopt;
    if (id->is_double()) {
        const double d = id->get_double();
        if (std::isfinite(d) && std::fabs(d) < 9.2e18)
            return qint64(std::trunc(d));
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = vo::fuzz::oneAnswer(data, size);
    if (!input)
        return 0;
    const vo::fuzz::Answer &answer = input->answer();
    const std::optional<qint64> expected = expectedId(answer, input->body);
    vo::fuzz::CannedAnswers &canned = vo::fuzz::sharedCanned();

    canned.reset(input->answers);
    std::optional<qint64> id;
    try {
        id = vo::fuzz::runNow(vo::fetchGrafanaOrgId(vo::fuzz::sharedClient()));
    } catch (const vo::ApiException &e) {
        require(answer.status >= 200 && answer.status <= 299, "only an answer is refused for its shape");
        require(e.path == QStringLiteral("/api/org"), "the refusal names the endpoint");
    } catch (const http::TransportError &e) {
        require(answer.status < 200 || answer.status > 299 || e.isFormatError(),
                "a 2xx fails the request only when it does not read");
    }
    require(!canned.sent().empty() && canned.sent().front().url.path().endsWith(QStringLiteral("api/org")),
            "it asks for the organisation");
    vo::fuzz::requireSentOnce(canned, false);
    require(id == expected, "the organisation is the answer's whole id",
            QString::fromUtf8(answer.body.left(200)) + QStringLiteral(" gave ") +
                (id ? QString::number(*id) : QStringLiteral("none")));
    if (id) {
        const QString channel = vo::dashboardChangesChannel(*id);
        const QString head = channel.section(QLatin1Char('/'), 0, 0);
        bool ok = false;
        require(head.toLongLong(&ok) == *id && ok, "the channel names the organisation", channel);
        require(channel.mid(head.size()) == QStringLiteral("/plugin/vorantis-app/dashboard-changes"),
                "the channel is the dashboard changes'", channel);
    }
    return 0;
}
