#pragma once

// One background thread that owns one SQLite connection and runs statements
// on it one after another, so the UI thread never blocks on the disk. The
// connection is opened by the first job; a failed open fails every job.
// Results come back to the caller's coroutine on the application's (UI) thread.

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoroTask>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <variant>

namespace SQLite {
class Database;
}

namespace vo {

class SqliteClosedError : public std::runtime_error {
public:
    SqliteClosedError() : std::runtime_error("the cache database is closed") {}
};

class SqliteWorker {
public:
    using Opener = std::function<std::unique_ptr<SQLite::Database>()>;

    // `open` runs on the worker thread when the first job arrives.
    explicit SqliteWorker(Opener open);
    // Runs the jobs already queued, closes the connection and ends the thread.
    ~SqliteWorker();
    SqliteWorker(const SqliteWorker &) = delete;
    SqliteWorker &operator=(const SqliteWorker &) = delete;

    // Runs fn(db) on the worker; the awaiting coroutine resumes on the UI thread
    // with fn's result, or with the exception fn (or the open) threw.
    // Pass a named std::function (std::move it): GCC 12 destroys temporaries
    // with non-trivial destructors twice when they sit in a co_await expression.
    template <typename R> QCoro::Task<R> run(std::function<R(SQLite::Database &)> fn)
    {
        JobAwaiter<R> job(this, std::move(fn));
        co_return co_await job;
    }
    QCoro::Task<> exec(std::function<void(SQLite::Database &)> fn)
    {
        JobAwaiter<void> job(this, std::move(fn));
        co_await job;
    }

    // Queues a job without waiting for it; `done` runs on the worker with the
    // error, if any (used for best-effort work such as eviction at open).
    void post(std::function<void(SQLite::Database &)> fn, std::function<void(std::exception_ptr)> done);

    // Same as the destructor, earlier: later jobs fail with SqliteClosedError.
    void close();

private:
    using Job = std::function<void(SQLite::Database *, std::exception_ptr)>;
    bool enqueue(Job job);
    void loop();

    template <typename R> struct JobAwaiter {
        using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
        SqliteWorker *worker;
        std::function<R(SQLite::Database &)> fn;
        std::variant<std::monostate, Stored, std::exception_ptr> outcome;

        JobAwaiter(SqliteWorker *w, std::function<R(SQLite::Database &)> f) : worker(w), fn(std::move(f)) {}
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> h)
        {
            const bool queued =
                worker->enqueue([this, h](SQLite::Database *db, std::exception_ptr openError) {
                    try {
                        if (openError)
                            std::rethrow_exception(openError);
                        if constexpr (std::is_void_v<R>) {
                            fn(*db);
                            outcome.template emplace<1>();
                        } else {
                            outcome.template emplace<1>(fn(*db));
                        }
                    } catch (...) {
                        outcome.template emplace<2>(std::current_exception());
                    }
                    // Back to the application thread; the coroutine frame (and this awaiter) is alive until
                    // then.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
                });
            if (!queued) {
                outcome.template emplace<2>(std::make_exception_ptr(SqliteClosedError()));
                return false;
            }
            return true;
        }
        R await_resume()
        {
            if (auto *e = std::get_if<2>(&outcome))
                std::rethrow_exception(*e);
            if constexpr (!std::is_void_v<R>)
                return std::move(std::get<1>(outcome));
        }
    };

    Opener m_open;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace vo
