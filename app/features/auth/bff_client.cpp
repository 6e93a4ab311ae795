#include "app/features/auth/bff_client.h"

#include "lib/http/transport_error.h"

#include <boost/json.hpp>

namespace vo {

namespace {

const boost::json::object *objectOf(const http::Response &r, boost::json::value &holder)
{
    boost::system::error_code ec;
    holder = boost::json::parse(std::string_view(r.body.constData(), size_t(r.body.size())), ec);
    return !ec && holder.is_object() ? &holder.as_object() : nullptr;
}

QString textAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? QString::fromStdString(std::string(v->as_string())) : QString();
}

QByteArray jsonBody(const boost::json::object &o) { return QByteArray::fromStdString(boost::json::serialize(o)); }

boost::json::string js(const QString &s) { return boost::json::string(s.toStdString()); }

} // namespace

std::shared_ptr<BffClient> BffClient::forBase(const QString &baseUrl)
{
    http::ClientOptions options;
    options.baseUrl = QUrl(baseUrl);
    options.connectTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    options.sendTimeout = std::chrono::seconds(15);
    return std::make_shared<BffClient>(http::Client::create(options));
}

QCoro::Task<std::optional<http::Response>> BffClient::exchange(http::Request request)
{
    request.responseType = http::ResponseType::Bytes;
    try {
        co_return co_await m_http->send(std::move(request));
    } catch (const http::TransportError &e) {
        if (e.response)
            co_return *e.response;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<DemoCredential>> BffClient::fetchDemoCredential()
{
    const auto r = co_await exchange(http::Request::get(QUrl(QStringLiteral("/auth/demo-credential"))));
    boost::json::value holder;
    const auto *o = r && r->status == 200 ? objectOf(*r, holder) : nullptr;
    if (!o || textAt(*o, "email").isEmpty() || textAt(*o, "password").isEmpty())
        co_return std::nullopt;
    co_return DemoCredential{textAt(*o, "email"), textAt(*o, "password")};
}

QCoro::Task<std::optional<bool>> BffClient::fetchMeDemo(QString idToken)
{
    http::Request request = http::Request::get(QUrl(QStringLiteral("/me")));
    request.headers.set("Authorization", "Bearer " + idToken.toLatin1());
    const auto r = co_await exchange(std::move(request));
    boost::json::value holder;
    const auto *o = r && r->status == 200 ? objectOf(*r, holder) : nullptr;
    const auto *demo = o ? o->if_contains("demo") : nullptr;
    if (!demo || !demo->is_bool())
        co_return std::nullopt;
    co_return demo->as_bool();
}

QCoro::Task<bool> BffClient::forgotPassword(QString email)
{
    const boost::json::object body{{"email", js(email)}};
    http::Request request = http::Request::post(QUrl(QStringLiteral("/auth/password/forgot")), jsonBody(body));
    const auto r = co_await exchange(std::move(request));
    co_return r && r->status == 204;
}

QCoro::Task<InviteResult> BffClient::completeInvite(QString email, QString token, QString newPassword)
{
    const boost::json::object body{{"email", js(email)}, {"token", js(token)}, {"new_password", js(newPassword)}};
    http::Request request = http::Request::post(QUrl(QStringLiteral("/auth/invite")), jsonBody(body));
    const auto r = co_await exchange(std::move(request));
    boost::json::value holder;
    const auto *o = r ? objectOf(*r, holder) : nullptr;
    if (!o)
        co_return InviteResult::failed;
    if (r->status == 200) {
        const QString status = textAt(*o, "status");
        co_return status == QLatin1String("ok")             ? InviteResult::ok
                  : status == QLatin1String("password_set") ? InviteResult::passwordSet
                                                            : InviteResult::failed;
    }
    if (r->status == 400) {
        const QString detail = textAt(*o, "detail");
        co_return detail == QLatin1String("invite_invalid")    ? InviteResult::inviteInvalid
                  : detail == QLatin1String("password_policy") ? InviteResult::passwordPolicy
                                                               : InviteResult::failed;
    }
    co_return InviteResult::failed;
}

} // namespace vo
