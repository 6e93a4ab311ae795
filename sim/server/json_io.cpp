/*
 * Converts between Qt strings and Boost.JSON values for replies and request bodies, and decodes
 * URL-encoded forms.
 */
#include "sim/server/json_io.h"

#include <QUrlQuery>

namespace sim {

Reply jsonReply(int status, const boost::json::value &body)
{
    return Reply::json(status, QByteArray::fromStdString(boost::json::serialize(body)));
}

Reply errorReply(int status, const QString &code, const QString &detail)
{
    return jsonReply(status, boost::json::object{{"code", toJson(code)}, {"detail", toJson(detail)}});
}

std::optional<boost::json::object> jsonObjectBody(const Call &call)
{
    const QByteArray body = call.request.body();
    boost::system::error_code ec;
    auto v = boost::json::parse(std::string_view(body.constData(), size_t(body.size())), ec);
    // A parse error and valid JSON of another kind, such as [1], both give nullopt.
    if (ec || !v.is_object())
        return std::nullopt;
    return std::move(v.as_object());
}

boost::json::string toJson(const QString &s)
{
    const QByteArray u = s.toUtf8();
    return boost::json::string(std::string_view(u.constData(), size_t(u.size())));
}

QList<QPair<QString, QString>> formFields(const QByteArray &body)
{
    QByteArray plusFixed = body;
    // Done before percent-decoding, so that an encoded plus survives: a+b%2Bc becomes "a b+c".
    plusFixed.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(plusFixed)).queryItems(QUrl::FullyDecoded);
}

QString formValue(const QList<QPair<QString, QString>> &fields, const QString &key)
{
    // The first of several equal keys wins; an absent key gives a null string, which isEmpty()
    // does not tell from an empty value.
    for (const auto &f : fields)
        if (f.first == key)
            return f.second;
    return {};
}

} // namespace sim
