/*
 * Builds StepUpException values and answers questions about them. stepUpFailure reads a failed
 * HTTP exchange and takes the code, the detail, the attempts left and the wait from its JSON body;
 * the static factories make the same kind of value for failures found on this side.
 * stepUpOutcomeUnknown then separates a settled refusal from a request that may have taken effect,
 * which StepUpFlow uses to choose between failed and uncertain.
 */
#include "app/features/stepup/stepup_challenge.h"

#include "lib/json/reader.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace vo {

namespace {

AppExceptionPtr fixedCause(const QString &message)
{
    return std::make_shared<ApiException>(message);
}

// A member that is present and not null; none otherwise.
const boost::json::value *present(const boost::json::object *map, std::string_view key)
{
    // A null map is accepted, so the lookups in stepUpFailure need no check of their own when the
    // body or its detail is not an object.
    if (!map)
        return nullptr;
    const boost::json::value *v = map->if_contains(key);
    return v && !v->is_null() ? v : nullptr;
}

// The order of the list is the order of preference. The result is null when no candidate was
// present.
const boost::json::value *firstPresent(std::initializer_list<const boost::json::value *> values)
{
    for (const boost::json::value *v : values)
        if (v)
            return v;
    return nullptr;
}

std::optional<qint64> wholeNumber(const boost::json::value *v)
{
    return json::Reader(v, {}).wholeNumber();
}

} // namespace

// A null cause is replaced here, because toString() and stepUpOutcomeUnknown() both dereference it
// without a check.
StepUpException::StepUpException(AppExceptionPtr cause, std::optional<int> status,
                                 std::optional<QString> code, std::optional<QString> detail,
                                 std::optional<int> attemptsLeft,
                                 std::optional<std::chrono::seconds> retryAfter)
    : cause(cause ? std::move(cause) : fixedCause(QStringLiteral("Unexpected response"))), status(status),
      code(std::move(code)), detail(std::move(detail)), attemptsLeft(attemptsLeft), retryAfter(retryAfter)
{
    // Runs after all the members are initialised: toString() reads the members, not the parameters
    // of the same names, some of which have been moved from.
    m_what = toString().toStdString();
}

// An expired challenge gives "StepUpException(410, challenge_expired: Challenge expired)". A
// missing status is written as null and a missing code as "-"; the detail, if there is one, takes
// the place of the cause's message.
QString StepUpException::toString() const
{
    return QStringLiteral("StepUpException(") + (status ? QString::number(*status) : QStringLiteral("null")) +
           QStringLiteral(", ") + code.value_or(QStringLiteral("-")) + QStringLiteral(": ") +
           (detail ? *detail : cause->message()) + QLatin1Char(')');
}

// Carries a code that the table in stepUpErrorText knows, so it is worded exactly like the same
// refusal coming from the backend.
StepUpException StepUpException::challengeExpired()
{
    return StepUpException(fixedCause(QStringLiteral("Challenge expired")), 410,
                           QStringLiteral("challenge_expired"), std::nullopt);
}

StepUpException StepUpException::challengeSpent()
{
    return StepUpException(fixedCause(QStringLiteral("Challenge spent")), 409,
                           QStringLiteral("challenge_consumed"), std::nullopt);
}

// With no code set, stepUpOutcomeUnknown leaves the verdict to writeOutcomeUnknown on the cause.
StepUpException StepUpException::unexpectedAnswer()
{
    return StepUpException(fixedCause(QStringLiteral("Unexpected response")), std::nullopt, std::nullopt,
                           std::nullopt);
}

// The code matters beyond the wording: it makes stepUpOutcomeUnknown false, so
// StepUpFlow::sendCode reports failed and not uncertain.
StepUpException StepUpException::rungUnavailable()
{
    return StepUpException(fixedCause(QStringLiteral("Unexpected response")), std::nullopt,
                           QStringLiteral("rung_unavailable"), std::nullopt);
}

StepUpException stepUpFailure(const http::TransportError &error)
{
    // These pointers look into the response held by error and own nothing, so they must not be
    // kept after the call. Each is null when its level is absent or of another kind.
    const boost::json::value *body =
        error.response && error.response->json ? &*error.response->json : nullptr;
    const boost::json::object *top = body && body->is_object() ? &body->get_object() : nullptr;
    const boost::json::value *detailValue = top ? top->if_contains("detail") : nullptr;
    const boost::json::object *detail =
        detailValue && detailValue->is_object() ? &detailValue->get_object() : nullptr;

    // Both {"detail": {"attempts_left": 2}} and {"attempts_left": 2} give 2. If both places hold a
    // value, the one inside detail is taken.
    const boost::json::value *attempts =
        firstPresent({present(detail, "attempts_left"), present(top, "attempts_left")});
    // retry_after_s wins over resend_after_s wherever it stands: 30 at the top level beats a
    // resend_after_s of 60 inside detail.
    const boost::json::value *retry =
        firstPresent({present(detail, "retry_after_s"), present(top, "retry_after_s"),
                      present(detail, "resend_after_s"), present(top, "resend_after_s")});

    std::optional<int> attemptsLeft;
    // Clamped before narrowing, since a 64-bit number may not fit an int: 3000000000 becomes
    // 2147483647 instead of wrapping to a negative count.
    if (auto n = wholeNumber(attempts))
        attemptsLeft =
            int(std::clamp<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    std::optional<std::chrono::seconds> retryAfter;
    if (auto n = wholeNumber(retry))
        retryAfter = std::chrono::seconds(*n);

    // An answer that did not parse is no connection trouble: the mapping would
    // word it as one.
    AppExceptionPtr cause =
        error.isFormatError() ? fixedCause(QStringLiteral("Unexpected response")) : mapHttpException(error);
    return StepUpException(std::move(cause), error.status(), orbendErrorCode(body), orbendErrorDetail(body),
                           attemptsLeft, retryAfter);
}

std::optional<StepUpException> stepUpFailureIn(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const StepUpException &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// The cause is weighed only when there is no code.
bool stepUpOutcomeUnknown(const StepUpException &failure)
{
    // A refusal in the backend's own words settles it, whatever the status.
    return !failure.code && writeOutcomeUnknown(*failure.cause);
}

// A null pointer or an exception of another type gives false, so it counts as a plain failure and
// not as an unknown outcome.
bool stepUpOutcomeUnknown(const std::exception_ptr &failure)
{
    const std::optional<StepUpException> e = stepUpFailureIn(failure);
    return e && stepUpOutcomeUnknown(*e);
}

} // namespace vo
