#pragma once

// A stand-in for the user's browser in the staff sign-in: it opens the
// identity provider's login page, fills the form over plain HTTP, and follows
// the redirect back to the application's loopback listener.

#include "lib/http/client.h"
#include "lib/http/transport_error.h"
#include "lib/http/url.h"
#include "lib/oidc/code_flow.h"

#include <QUrlQuery>

namespace vo::test {

class FormBrowser {
public:
    enum class Mode {
        SignIn,     // fill the form and come back with the code
        WrongState, // come back to the loopback with another sign-in's state
        Deny,       // come back with access_denied, as a user who declines
        Ignore,     // open nothing further: the user walks away
    };

    Mode mode = Mode::SignIn;
    QString email;
    QString password;
    QList<QUrl> opened;
    int loginPageStatus = 0;
    int finalStatus = 0;

    oidc::OpenBrowser opener()
    {
        return [this](QUrl url) { return drive(this, std::move(url)); };
    }

private:
    // Follows redirects as a browser does, from one origin to another (the
    // application's client refuses that, so this browser has its own).
    static QCoro::Task<int> status(std::shared_ptr<http::Client> http, http::Request request)
    {
        request.responseType = http::ResponseType::Bytes;
        for (int hops = 0; hops < 10; ++hops) {
            try {
                co_return (co_await http->send(request)).status;
            } catch (const http::TransportError &e) {
                const int code = e.response ? e.response->status : -1;
                const auto location = e.response ? e.response->headers.value("Location") : std::nullopt;
                if (code < 300 || code > 399 || !location)
                    co_return code;
                request = http::Request::get(request.url.resolved(QUrl::fromEncoded(*location)));
                request.responseType = http::ResponseType::Bytes;
            }
        }
        co_return -1;
    }

    static QCoro::Task<bool> drive(FormBrowser *self, QUrl url)
    {
        self->opened.append(url);
        http::ClientOptions options;
        options.followRedirects = false;
        auto http = http::Client::create(options);
        const QUrlQuery query(url);
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        switch (self->mode) {
        case Mode::Ignore:
            co_return true;
        case Mode::WrongState: {
            http::Request back =
                http::Request::get(QUrl(redirect.toString() + QStringLiteral("?code=abc&state=") +
                                        http::encodeQueryComponent(state + "x")));
            self->finalStatus = co_await status(http, std::move(back));
            co_return true;
        }
        case Mode::Deny: {
            http::Request back =
                http::Request::get(QUrl(redirect.toString() + QStringLiteral("?error=access_denied&state=") +
                                        http::encodeQueryComponent(state)));
            self->finalStatus = co_await status(http, std::move(back));
            co_return true;
        }
        case Mode::SignIn:
            break;
        }
        http::Request page = http::Request::get(url);
        self->loginPageStatus = co_await status(http, std::move(page));
        http::QueryItems form = http::queryItems(url);
        form.append({QStringLiteral("email"), self->email});
        form.append({QStringLiteral("password"), self->password});
        QUrl action = url;
        action.setQuery(QString());
        // The login form posts back to the page's own address; the answer
        // redirects the browser to the application.
        http::Request post = http::Request::post(action, http::encodeQuery(form).toLatin1(),
                                                 "application/x-www-form-urlencoded");
        self->finalStatus = co_await status(http, std::move(post));
        co_return true;
    }
};

} // namespace vo::test
