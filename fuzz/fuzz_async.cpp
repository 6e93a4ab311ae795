/*
 * Turns fuzz input into HTTP answers and plays them back through a real client chain without a
 * network. readAnswers() splits the input into statuses and bodies, reset() loads them into
 * CannedAnswers, and each request through the client then takes the next one, as a response or as
 * a thrown TransportError. The position and the record of sent requests live in CannedAnswers, so
 * a target resets it for each input and rewinds it between calls. Timers, clock, shared client and
 * application object are function statics that last for the whole process.
 */
#include "fuzz/fuzz_async.h"

#include "lib/http/retry_interceptor.h"
#include "lib/json/reader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace vo::fuzz {

namespace {

// Only the part before the first ';' counts, trimmed and lowercased: "Application/JSON;
// charset=utf-8" gives "application/json", and "application/problem+json" passes by its suffix.
bool isJsonType(const QByteArray &value)
{
    const QByteArray type = value.split(';').first().trimmed().toLower();
    return type == "application/json" || type.endsWith("+json") || type == "text/json";
}

class InertHandle final : public async::TimerHandle {
public:
    void cancel() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = true;
};

// Both calls drop the callback, so nothing armed here can run. The handle still reads as active
// until it is cancelled, like that of a timer that is still pending.
class InertTimers final : public async::TimerSource {
public:
    std::shared_ptr<async::TimerHandle> singleShot(std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_shared<InertHandle>();
    }
    std::shared_ptr<async::TimerHandle> periodic(std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_shared<InertHandle>();
    }
};

class FixedClock final : public async::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC); }
};

} // namespace

std::vector<Answer> readAnswers(Lines &lines, std::size_t most)
{
    std::vector<Answer> out;
    while (out.size() < most && !lines.rest().empty()) {
        Answer answer;
        bool ok = false;
        const std::string_view line = lines.next();
        const int status = QByteArray(line.data(), qsizetype(line.size())).trimmed().toInt(&ok);
        // "404" stays 404, while "abc", "99" and "600" become 200.
        answer.status = ok && status >= 100 && status <= 599 ? status : 200; // as HTTP has them
        // With `most` at 2, the first body ends at its newline and the second takes everything
        // left, newlines included.
        const std::string_view body = out.size() + 1 == most ? lines.rest() : lines.next();
        answer.body = QByteArray(body.data(), qsizetype(body.size()));
        out.push_back(std::move(answer));
    }
    return out;
}

// A body holding a newline reads back whole only in the last place, with `most` equal to the
// number of answers. Anywhere else it is cut there, and its remainder is taken for the next status
// line.
QByteArray writeAnswers(const std::vector<Answer> &answers)
{
    QByteArray out;
    for (const Answer &a : answers) {
        if (!out.isEmpty())
            out += '\n';
        out += QByteArray::number(a.status) + '\n' + a.body;
    }
    return out;
}

void CannedAnswers::reset(std::vector<Answer> answers)
{
    m_answers = std::move(answers);
    rewind();
}

void CannedAnswers::rewind()
{
    m_next = 0;
    m_sent.clear();
}

// Ends the chain, as the next step is not called. Nothing is awaited in the body, which lets
// runNow() find the task finished at once.
QCoro::Task<http::Response> CannedAnswers::intercept(http::Request request, http::Next)
{
    // Recorded before an answer is looked up, so a request that fails as a lost connection also
    // shows in sent().
    m_sent.push_back(request);
    if (m_next >= m_answers.size())
        throw http::TransportError(http::TransportError::Kind::Connection, request,
                                   QStringLiteral("Connection refused"));
    const Answer &answer = m_answers[m_next++];
    http::Response response;
    response.status = answer.status;
    response.headers.add("Content-Type", answer.contentType);
    response.body = answer.body;
    const bool ok = response.status >= 200 && response.status < 300;
    if (request.responseType == http::ResponseType::Json && !response.body.trimmed().isEmpty() &&
        isJsonType(answer.contentType)) {
        std::string reason;
        if (auto value = json::tryParse(
                std::string_view(response.body.constData(), size_t(response.body.size())), &reason)) {
            response.json = std::move(*value);
        } else if (ok) {
            // Only a 2xx fails for unreadable JSON. A 500 with the body "oops" goes on with no
            // parsed value and is thrown below as a BadResponse that still carries the body.
            http::TransportError error(http::TransportError::Kind::Unknown, request,
                                       QStringLiteral("The answer is not valid JSON"));
            error.inner = std::make_exception_ptr(http::FormatError(reason));
            error.response = std::move(response);
            throw error;
        }
    }
    if (!ok) {
        http::TransportError error(http::TransportError::Kind::BadResponse, request,
                                   QStringLiteral("The server answered with status %1").arg(response.status));
        error.response = std::move(response);
        throw error;
    }
    co_return response;
}

std::shared_ptr<http::Client> clientOver(std::shared_ptr<CannedAnswers> canned)
{
    http::ClientOptions options;
    options.baseUrl = QUrl(QStringLiteral("https://backend.example/"));
    // Passed as a bare pointer, so the timers must outlive the client; inertTimers() returns a
    // static.
    options.timers = &inertTimers();
    auto client = http::Client::create(options);
    client->addInterceptor(std::move(canned));
    return client;
}

bool repeatsAfterLoss(const http::Request &request)
{
    static const http::RetryInterceptor retry{http::RetryOptions{}};
    return retry.shouldRetry(http::TransportError(http::TransportError::Kind::Connection, request,
                                                  QStringLiteral("Connection reset")));
}

std::optional<OneAnswer> oneAnswer(const std::uint8_t *data, std::size_t size)
{
    quietQt();
    ensureApp();
    Lines lines(bytes(data, size));
    OneAnswer out;
    out.answers = readAnswers(lines, 1);
    if (out.answers.empty())
        return std::nullopt;
    const Answer &answer = out.answers.front();
    out.body = json::tryParse(std::string_view(answer.body.constData(), size_t(answer.body.size())));
    out.ok = answer.status >= 200 && answer.status <= 299;
    // A blank body counts as readable because intercept() does not try to parse one: a 200 with
    // only spaces is ok and readable, yet has no body value.
    out.readable = out.body.has_value() || answer.body.trimmed().isEmpty();
    return out;
}

CannedAnswers &sharedCanned()
{
    static const auto canned = std::make_shared<CannedAnswers>();
    return *canned;
}

const std::shared_ptr<http::Client> &sharedClient()
{
    // The pointer shares an empty owner, so it refers to the static object without counting or
    // deleting it. sharedCanned() is built while this initializer runs, and is therefore destroyed
    // after the client that points to it.
    static const std::shared_ptr<http::Client> client =
        clientOver(std::shared_ptr<CannedAnswers>(std::shared_ptr<CannedAnswers>(), &sharedCanned()));
    return client;
}

void requireSentOnce(CannedAnswers &canned, bool write)
{
    // The count comes before the look at front(), which needs a recorded request.
    require(canned.sent().size() == 1, "one request per call");
    require(!write || !repeatsAfterLoss(canned.sent().front()),
            "a write is never sent again by the transport");
    canned.rewind();
}

async::TimerSource &inertTimers()
{
    static InertTimers timers;
    return timers;
}

async::Clock &fixedClock()
{
    static FixedClock clock;
    return clock;
}

ScratchFile::ScratchFile(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    static unsigned long long count = 0;
    require(dir.isValid(), "a scratch directory");
    m_path = dir.filePath(QStringLiteral("f%1").arg(++count));
    QFile file(m_path);
    // The file is closed when `file` goes out of scope at the end of the constructor, so the bytes
    // are flushed before anyone can ask for path().
    require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
            "the scratch file is written");
}

ScratchFile::~ScratchFile()
{
    QFile::remove(m_path);
}

QByteArray ScratchFile::read() const
{
    QFile file(m_path);
    require(file.open(QIODevice::ReadOnly), "the scratch file is there");
    return file.readAll();
}

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps a reference to argc and the argv pointer, so both must live as long
    // as the application and cannot be locals.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace vo::fuzz
