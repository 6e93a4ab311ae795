#pragma once

// What the targets of the backend's clients share: an HTTP client whose
// answers come from the input (read as the transport reads a real answer),
// timers that never fire, a way to run a task that has nothing to wait for,
// and files for what the client keeps on the device.

#include "fuzz/fuzz_input.h"
#include "lib/async/clock.h"
#include "lib/http/client.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vo::fuzz {

// One answer of a peer.
struct Answer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

// Answers as a target's input carries them: a status line ("200"; anything
// but a status HTTP has reads as 200), then the body on the next line; at
// most `most`, the last one taking the rest of the input.
std::vector<Answer> readAnswers(Lines &lines, std::size_t most);

// The same, written: what the seed corpora hold.
QByteArray writeAnswers(const std::vector<Answer> &answers);

// The end of a client's chain that answers its requests in turn from
// canned answers, each read as the transport reads a real one: a body
// labelled JSON parsed (a 2xx that does not parse fails as a format error), a
// status outside 2xx thrown as a BadResponse. Once they run out a request
// fails as a lost connection. Nothing reaches the network.
class CannedAnswers final : public http::Interceptor {
public:
    void reset(std::vector<Answer> answers);
    // The same answers again, from the first, for the next request.
    void rewind();
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;
    // The requests since the last reset.
    const std::vector<http::Request> &sent() const { return m_sent; }

private:
    std::vector<Answer> m_answers;
    std::size_t m_next = 0;
    std::vector<http::Request> m_sent;
};

// A client for https://backend.example/ whose chain ends in `canned`; more
// interceptors may be added after it.
std::shared_ptr<http::Client> clientOver(std::shared_ptr<CannedAnswers> canned);

// Whether the transport's retry, as every backend chain has it, would send
// the request again after its answer was lost.
bool repeatsAfterLoss(const http::Request &request);

// The one answer a target's input carries, and what the transport makes of it.
struct OneAnswer {
    std::vector<Answer> answers;            // that answer alone, as CannedAnswers takes it
    std::optional<boost::json::value> body; // the body, when it parses as JSON
    bool ok = false;                        // a 2xx
    bool readable = false;                  // the body parsed, or there was none
    const Answer &answer() const { return answers.front(); }
};
// None for an empty input. Quiets Qt and makes the application object too.
std::optional<OneAnswer> oneAnswer(const std::uint8_t *data, std::size_t size);

// Canned answers and a client of the backend over them, made once for all
// of a target's runs.
CannedAnswers &sharedCanned();
const std::shared_ptr<http::Client> &sharedClient();

// After each call of a target: it sent one request, a write is not sent
// again by the transport; then the answers are rewound for the next call.
void requireSentOnce(CannedAnswers &canned, bool write);

// Timers that never fire: code may arm them, nothing waits for them.
async::TimerSource &inertTimers();

// A clock standing still at 2026-03-14 09:30 UTC.
async::Clock &fixedClock();

// A file holding `bytes`, removed when it goes; at most a few live at once.
// The settings reader caches a file it has read by its name, size and time:
// names come round again (a new name each time would only grow that cache),
// and each file gets a modification time of its own, so nothing is read
// from the cache that the file no longer holds.
class ScratchFile {
public:
    explicit ScratchFile(const QByteArray &bytes);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    const QString &path() const { return m_path; }
    QByteArray read() const;

private:
    QString m_path;
};

// The application object: without one, task helpers leave abandoned waiters
// suspended (and leaking) as a process winding down would.
void ensureApp();

namespace detail {
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
inline QCoro::Task<> drive(QCoro::Task<> task, std::exception_ptr &error, bool &done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
} // namespace detail

// Runs a task over canned answers and inert timers to its end: its result, or
// what it threw. A task that waits for anything else is a fault of the target.
template <typename T> T runNow(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::drive<T>(std::move(task), result, error, done);
    require(done, "the task finished without waiting");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runNow(QCoro::Task<> task)
{
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::drive(std::move(task), error, done);
    require(done, "the task finished without waiting");
    if (error)
        std::rethrow_exception(error);
}

} // namespace vo::fuzz
