// The backend's answers about a site's demo scenarios: the board, and
// triggering or cancelling one. Input: a status line and the body, the
// answer to each of the three calls.
//
// A failed request is a ScenarioException that keeps the answer's status and
// its text "detail"; a 2xx of the wrong shape is refused as such (FormatError
// or json::JsonError), never taken. What the user reads of any failure is a
// sentence, and never a connection problem for an answer that came. Trigger
// and cancel are each sent once and never again by the transport.

#include "app/core/error/format_error.h"
#include "app/features/scenarios/demo_scenarios_section.h"
#include "app/features/scenarios/orbend_scenario_client.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

using vo::fuzz::require;

struct Expect {
    bool ok;
    bool readable;
    std::optional<QString> detail;
};

std::optional<QString> textDetail(const std::optional<boost::json::value> &body)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const boost::json::value *d = body->get_object().if_contains("detail");
    if (!d || !d->is_string())
        return std::nullopt;
    return json::toQString(d->get_string());
}

template <typename Run> void call(const vo::fuzz::OneAnswer &input, const Expect &expect, bool write, Run run)
{
    std::exception_ptr failure;
    try {
        run();
        require(expect.ok && expect.readable, "only a 2xx that reads is taken");
    } catch (const vo::ScenarioException &e) {
        failure = std::current_exception();
        require(e.cause != nullptr, "a failure has a cause");
        require(e.status == input.answer().status, "a failure keeps its status", e.text());
        if (!expect.ok)
            require(e.detail == expect.detail, "a refusal keeps the backend's detail", e.text());
        else
            require(!expect.readable && !dynamic_cast<const vo::NetworkException *>(e.cause.get()),
                    "a 2xx fails only when it did not read, and not as a connection problem", e.text());
    } catch (const vo::FormatError &) {
        failure = std::current_exception();
        require(expect.ok && expect.readable, "only an answer is refused for its shape");
    } catch (const json::JsonError &) {
        failure = std::current_exception();
        require(expect.ok && expect.readable, "only an answer is refused for its shape");
    }
    if (failure) {
        const QString text = vo::scenarioErrorText(failure);
        require(!text.trimmed().isEmpty(), "a failure is told");
        if (expect.ok)
            require(text != QStringLiteral("Check your connection and try again."),
                    "an answer that came is no connection problem", text);
    }
    vo::fuzz::requireSentOnce(vo::fuzz::sharedCanned(), write);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = vo::fuzz::oneAnswer(data, size);
    if (!input)
        return 0;
    const Expect expect{input->ok, input->readable, textDetail(input->body)};

    vo::OrbendScenarioClient client(vo::fuzz::sharedClient());
    const QString site = QStringLiteral("demo");
    const QDateTime now(QDate(2026, 12, 19), QTime(10, 0), QTimeZone::utc());
    vo::fuzz::sharedCanned().reset(input->answers);
    call(*input, expect, false, [&] {
        const vo::ScenarioBoard board = vo::fuzz::runNow(client.list(site, [now] { return now; }));
        require(board.receivedAt == now, "the board is stamped with its arrival");
        for (const vo::Scenario &s : board.scenarios)
            if (const auto left = board.remaining(s, now))
                require(left->count() >= 0, "a running scenario has time left, or none");
    });
    call(*input, expect, true, [&] { vo::fuzz::runNow(client.trigger(site, QStringLiteral("pump-trip"))); });
    call(*input, expect, true, [&] { vo::fuzz::runNow(client.cancel(site, QStringLiteral("pump-trip"))); });
    return 0;
}
