/*
 * Runs jobs one at a time on a thread that the first job starts and that owns the connection.
 * enqueue() hands jobs to loop() through m_jobs under m_mutex. close() refuses new jobs, lets the
 * queue drain and joins the thread.
 */
#include "app/data/local/sqlite_worker.h"

#include <SQLiteCpp/Database.h>

namespace vo {

SqliteWorker::SqliteWorker(Opener open) : m_open(std::move(open)) {}

SqliteWorker::~SqliteWorker()
{
    close();
}

bool SqliteWorker::enqueue(Job job)
{
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return false;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { loop(); });
    m_jobs.push_back(std::move(job));
    m_cv.notify_one();
    return true;
}

void SqliteWorker::post(std::function<void(SQLite::Database &)> fn,
                        std::function<void(std::exception_ptr)> done)
{
    const bool queued =
        enqueue([fn = std::move(fn), done](SQLite::Database *db, std::exception_ptr openError) {
            std::exception_ptr error = openError;
            if (!error) {
                try {
                    fn(*db);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            // Called outside the try, so done must not throw: loop() would not catch it.
            if (done)
                done(error);
        });
    // A refused job never reaches the worker, so here done runs on the caller's thread.
    if (!queued && done)
        done(std::make_exception_ptr(SqliteClosedError()));
}

void SqliteWorker::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_cv.notify_one();
    }
    // Once m_closing is set, enqueue() leaves m_thread alone, so no lock is needed here. A job
    // must not call close(), as a thread cannot join itself.
    if (m_thread.joinable())
        m_thread.join();
}

void SqliteWorker::loop()
{
    std::unique_ptr<SQLite::Database> db;
    std::exception_ptr openError;
    bool opened = false;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
            // The loop ends only on an empty queue, so jobs queued before closing still run.
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (!opened) {
            // Set before the attempt: a failed open is not retried, and each job gets the same
            // error with a null db.
            opened = true;
            try {
                db = m_open();
            } catch (...) {
                openError = std::current_exception();
            }
        }
        job(db.get(), openError);
    }
    db.reset(); // closes the connection on the thread that used it
}

} // namespace vo
