// Grafana Live as the client hears it: the Centrifuge frames of one connection
// (input: frames apart by the record separator 0x1E), and the dashboard-change
// publications they carry (the whole input is read as one, too).
//
// The client takes several replies in one frame as it takes them one frame
// each; a disconnect ends the connection with the server's code, a terminal
// one for good; publications reach only their channel, as JSON, and only a
// subscription the client asked for hears that it was accepted, once connected. A decoded
// change is written back and reads back equal.

#include "app/features/live_updates/dashboard_change_event.h"
#include "fuzz/fuzz_async.h"
#include "lib/centrifuge/centrifuge_client.h"
#include "lib/json/reader.h"
#include "lib/websocket/web_socket_channel.h"

#include <boost/json.hpp>

namespace centrifuge {

// Stands where the socket would: the client has sent its connect command
// (id 1) on a connection whose frames the target hands in.
struct FrameProbe {
    static QCoro::Task<> connecting(Client &client, std::shared_ptr<ws::WebSocketChannel> channel)
    {
        client.m_wanted = true;
        client.m_state = Client::State::connecting;
        client.m_channel = std::move(channel);
        client.m_connectId = 1;
        client.m_nextId = 2;
        client.m_attempt = async::Completer<void>();
        return client.m_attempt.task().toTask();
    }
    static bool hasConnection(const Client &client) { return client.m_channel != nullptr; }
    static void frame(Client &client, const QString &text) { client.onFrame(text); }
};

} // namespace centrifuge

namespace {

using vo::fuzz::require;

const QString kChannel = QStringLiteral("1/plugin/vorantis-app/dashboard-changes");
constexpr std::size_t kMostFrames = 64;

void checkChange(const QByteArray &data)
{
    const auto event = vo::DashboardChangeEvent::tryDecode(data);
    if (!event)
        return;
    require(event->timestamp.isValid(), "a change has a time", QString::fromUtf8(data));
    boost::json::object again{{"action", json::fromQString(vo::dashboardChangeActionName(event->action))},
                              {"dashboardUid", json::fromQString(event->dashboardUid)},
                              {"version", event->version},
                              {"timestamp", event->timestamp.toMSecsSinceEpoch()}};
    if (!event->title.isEmpty())
        again["title"] = json::fromQString(event->title);
    const QByteArray written = json::serialize(again);
    require(vo::DashboardChangeEvent::tryDecode(written) == event, "a change written reads back equal",
            QString::fromUtf8(written));
    (void)vo::debugText(*event);
}

struct Seen {
    QStringList log; // everything the connection's owner hears, in order
    int connects = 0;
    int losses = 0;
    int lossCode = 0;
    std::optional<int> attemptFailure; // the connect attempt's failure code
    bool attemptDone = false;
    QString text() const { return log.join(QLatin1Char('\n')); }
};

QCoro::Task<> follow(QCoro::Task<> attempt, Seen &seen)
{
    try {
        co_await std::move(attempt);
        seen.attemptDone = true;
    } catch (const centrifuge::CentrifugeError &e) {
        seen.attemptFailure = e.code();
    }
}

Seen run(const QStringList &frames, bool linePerFrame)
{
    // The connection is never opened: the probe stands in for it, and this
    // channel only takes what the client sends and closes.
    static const auto loose = ws::WebSocketChannel::open(QUrl(QStringLiteral("about:blank")), {});
    centrifuge::ClientOptions options;
    options.timers = &vo::fuzz::inertTimers();
    auto client = std::make_unique<centrifuge::Client>(
        QUrl(QStringLiteral("wss://grafana.example/api/live/ws")), options);
    Seen seen;
    const auto sub = client->newSubscription(kChannel);
    const auto other = client->newSubscription(QStringLiteral("2/other"));
    QObject::connect(sub.get(), &centrifuge::Subscription::publication, [&](const QByteArray &data) {
        require(json::tryParse(std::string_view(data.constData(), size_t(data.size()))).has_value(),
                "a publication is JSON", QString::fromUtf8(data));
        seen.log << QStringLiteral("publication ") + QString::fromUtf8(data);
    });
    QObject::connect(other.get(), &centrifuge::Subscription::publication,
                     [](const QByteArray &) { vo::fuzz::fail("a publication of a channel not subscribed"); });
    QObject::connect(sub.get(), &centrifuge::Subscription::subscribed, [&] {
        require(seen.connects == 1, "accepted once connected", seen.text());
        seen.log << QStringLiteral("subscribed");
    });
    QObject::connect(other.get(), &centrifuge::Subscription::subscribed,
                     [] { vo::fuzz::fail("a channel not asked for accepted"); });
    QObject::connect(client.get(), &centrifuge::Client::connected, [&] {
        ++seen.connects;
        seen.log << QStringLiteral("connected");
    });
    QObject::connect(client.get(), &centrifuge::Client::disconnected, [&](int code, const QString &why) {
        ++seen.losses;
        seen.lossCode = code;
        seen.log << QStringLiteral("disconnected %1 %2").arg(code).arg(why);
    });
    {
        // Wanted before the connection (refused now): the connect reply subscribes it.
        auto wanted = sub->subscribe();
    }
    auto attempt = follow(centrifuge::FrameProbe::connecting(*client, loose), seen);

    for (const QString &frame : frames) {
        const QStringList pieces = linePerFrame ? frame.split(QLatin1Char('\n')) : QStringList{frame};
        for (const QString &piece : pieces) {
            if (!centrifuge::FrameProbe::hasConnection(*client))
                break; // a closed connection hears nothing more
            centrifuge::FrameProbe::frame(*client, piece);
        }
    }

    require(seen.losses <= 1, "one loss ends the connection", seen.text());
    require((client->state() == centrifuge::Client::State::disconnected) == (seen.losses == 1),
            "the state follows the loss", seen.text());
    require(seen.connects <= 1 && seen.attemptDone == (seen.connects == 1),
            "the connect reply connects, once", seen.text());
    if (seen.losses == 1) {
        require(client->wantsConnection() ==
                    (seen.connects == 1 && !centrifuge::isTerminalCloseCode(seen.lossCode)),
                "only a terminal code ends the client's work once connected", seen.text());
        if (seen.connects == 0)
            require(seen.attemptFailure == seen.lossCode, "a failed connect fails the attempt with its code",
                    seen.text());
    }
    client.reset(); // fails what still waits, while `seen` is alive
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkChange(input);

    QStringList frames;
    for (const QByteArray &frame : input.split('\x1e').mid(0, kMostFrames))
        frames << QString::fromUtf8(frame);
    const Seen whole = run(frames, false);
    for (const QString &entry : whole.log)
        if (entry.startsWith(QLatin1String("publication ")))
            checkChange(entry.mid(12).toUtf8());
    const Seen apart = run(frames, true);
    require(whole.log == apart.log, "replies sharing a frame are taken as one frame each",
            whole.text() + QStringLiteral("\n--\n") + apart.text());
    return 0;
}
