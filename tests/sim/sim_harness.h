/*
 * Runs the simulated server inside the test process and talks to it over real HTTP. The
 * constructor starts the server listening and builds the backend on it; requests then go through
 * send, which turns the event loop until the reply is finished and hands back a plain SimResponse.
 * pool and srpSignIn build their calls on send, and signIn reduces the final answer to its tokens.
 * The backend's clock and the sign-in timestamp both read now, so a test moves time for both sides
 * by assigning one field.
 */
#pragma once

#include "lib/srp/srp.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/support/event_loop.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <boost/json.hpp>

#include <memory>

namespace vo::test {

struct SimResponse {
    // 0 when the reply carried no HTTP status, as after a dropped connection.
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    boost::json::value parsed; // the body as JSON, null when it is not JSON

    const boost::json::value &json() const { return parsed; }
    QByteArray header(const QByteArray &name) const
    {
        // HTTP header names ignore case. If a name is repeated, the first one wins.
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// All three are empty when the sign-in failed; a single one is empty when the answer left that
// token out.
struct SignedIn {
    QByteArray idToken, accessToken, refreshToken;
};

// The stand-in on a loopback port, with a clock the test sets, and a plain
// HTTP client to talk to it.
class SimHarness {
public:
    // timers: what the live sockets run on (a FakeClock in tests that push).
    // start: the stand-in's time when it seeds its demo data, and after.
    explicit SimHarness(quint64 seed = 7, async::TimerSource *timers = nullptr,
                        const QDateTime &start = kDefaultStart)
        : now(start)
    {
        m_server.listenLoopback();
        // The clock captures this and reads now afresh on each call, so the harness has to stay at
        // the address where it was built.
        m_backend = std::make_unique<sim::Backend>(
            m_server,
            sim::Backend::Options{
                .seed = seed, .withMailbox = true, .clock = [this] { return now; }, .timers = timers});
    }

    // A Wednesday morning in London.
    static inline const QDateTime kDefaultStart = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    // Moves only when a test assigns it. Declared before the backend, so it is set before the
    // clock can be read.
    QDateTime now;

    QUrl url(const QString &pathAndQuery) const { return QUrl(m_server.baseUrl().toString() + pathAndQuery); }
    sim::Backend &backend() { return *m_backend; }
    sim::HttpServer &server() { return m_server; }

    SimResponse send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                     const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest req(url(path));
        // A 3xx answer comes back as the response itself instead of being followed.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // A default only: setRawHeader below replaces it when the caller passes its own
        // Content-Type, as pool does.
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        for (const auto &h : headers)
            req.setRawHeader(h.first, h.second);
        QNetworkReply *reply = m_nam.sendCustomRequest(req, method, body);
        // The server answers from this same event loop, so a blocking wait here would keep it from
        // ever replying.
        processUntil([&] { return reply->isFinished(); });
        SimResponse r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll(),
                      reply->rawHeaderPairs(),
                      {}};
        // The error_code overload does not throw, so an empty or non-JSON body just leaves parsed
        // null.
        boost::system::error_code ec;
        auto v = boost::json::parse(std::string_view(r.body.constData(), size_t(r.body.size())), ec);
        if (!ec)
            r.parsed = std::move(v);
        reply->deleteLater();
        return r;
    }

    SimResponse get(const QString &path, const QByteArray &idToken = {})
    {
        // An empty token sends no Authorization header at all, which is how a test makes an
        // anonymous request.
        return send("GET", path, {},
                    idToken.isEmpty()
                        ? QList<QPair<QByteArray, QByteArray>>{}
                        : QList<QPair<QByteArray, QByteArray>>{{"Authorization", "Bearer " + idToken}});
    }

    SimResponse postJson(const QString &path, const boost::json::value &body, const QByteArray &idToken = {})
    {
        QList<QPair<QByteArray, QByteArray>> h;
        if (!idToken.isEmpty())
            h.append({"Authorization", "Bearer " + idToken});
        return send("POST", path, QByteArray::fromStdString(boost::json::serialize(body)), h);
    }

    SimResponse pool(const char *operation, boost::json::object body)
    {
        // Filled in only when absent, so a test can send a different client id.
        if (!body.contains("ClientId"))
            body["ClientId"] = sim::kAppClientId;
        // The path is the same for each operation; the X-Amz-Target header says which one is
        // meant.
        return send("POST", QStringLiteral("/cognito/"),
                    QByteArray::fromStdString(boost::json::serialize(body)),
                    {{"X-Amz-Target", QByteArray("AWSCognitoIdentityProviderService.") + operation},
                     {"Content-Type", "application/x-amz-json-1.1"}});
    }

    // The client side of an SRP sign-in: the answer to the password verifier.
    SimResponse srpSignIn(const QString &email, const QString &password)
    {
        // One client object has to serve both steps: the key is derived from the secret behind the
        // SRP_A it sent first.
        srp::Client client(m_backend->accounts().poolName());
        const SimResponse init =
            pool("InitiateAuth",
                 {{"AuthFlow", "USER_SRP_AUTH"},
                  {"AuthParameters",
                   {{"USERNAME", email.toStdString()}, {"SRP_A", client.largeAHex().toStdString()}}}});
        // A refused first step is returned as it is, so the caller sees its status and error body.
        if (init.status != 200)
            return init;
        const auto params = init.json().at("ChallengeParameters").as_object();
        auto s = [&](const char *k) { return QString::fromStdString(std::string(params.at(k).as_string())); };
        // The server's own id for the user, not the typed email, goes into the key, the signature
        // and the second request.
        const QString userId = s("USER_ID_FOR_SRP");
        const auto key = client.passwordAuthenticationKey(userId, password, s("SRP_B"), s("SALT"));
        // The same string is signed and sent, because the server needs it to recompute the
        // signature.
        const QString ts = srp::timestamp(now);
        const QByteArray sig =
            srp::signature(*key, m_backend->accounts().poolName(), userId, s("SECRET_BLOCK").toLatin1(), ts);
        return pool("RespondToAuthChallenge",
                    {{"ChallengeName", "PASSWORD_VERIFIER"},
                     {"ChallengeResponses",
                      {{"USERNAME", userId.toStdString()},
                       {"PASSWORD_CLAIM_SECRET_BLOCK", s("SECRET_BLOCK").toStdString()},
                       {"TIMESTAMP", ts.toStdString()},
                       {"PASSWORD_CLAIM_SIGNATURE", sig.toStdString()}}}});
    }

    SignedIn signIn(const QString &email, const QString &password)
    {
        const SimResponse r = srpSignIn(email, password);
        // A 200 without AuthenticationResult, such as a further challenge, also counts as not
        // signed in.
        if (r.status != 200 || !r.json().as_object().contains("AuthenticationResult"))
            return {};
        const auto &a = r.json().at("AuthenticationResult").as_object();
        auto s = [&](const char *k) {
            return a.contains(k) ? QByteArray::fromStdString(std::string(a.at(k).as_string())) : QByteArray();
        };
        return {s("IdToken"), s("AccessToken"), s("RefreshToken")};
    }

private:
    // The order matters: the backend holds on to the server, so it is declared after it and
    // destroyed before it.
    sim::HttpServer m_server;
    std::unique_ptr<sim::Backend> m_backend;
    QNetworkAccessManager m_nam;
};

// The decoded payload of a JWT.
inline boost::json::object jwtPayload(const QByteArray &token)
{
    const auto parts = token.split('.');
    // A token that does not have exactly three parts gives an empty object. The signature is not
    // checked.
    if (parts.size() != 3)
        return {};
    const QByteArray json = QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding);
    auto v = boost::json::parse(json.toStdString());
    return v.is_object() ? v.as_object() : boost::json::object{};
}

inline std::string str(const boost::json::value &v)
{
    // A value that is not a string gives an empty string instead of an exception.
    return v.is_string() ? std::string(v.as_string()) : std::string();
}

} // namespace vo::test
