#pragma once

// An HTTP client to the stand-in that sends a user's ID token as the signed-in
// client's chain would, for tests that bind one feature's client to it
// without composing the whole application.

#include <QByteArray>
#include <QUrl>

#include <memory>

namespace http {
class Client;
}

namespace vo::test {

std::shared_ptr<http::Client> signedInClient(const QUrl &base, const QByteArray &idToken);

} // namespace vo::test
