// What the desktop's D-Bus services send the client, read as the client reads
// it: the settings portal's reply to a Read and its SettingChanged signal
// (color-scheme, contrast, enable-animations), and the notification service's
// ActionInvoked and NotificationClosed signals. The bus itself is not run:
// the message is built from the input as Qt hands it over, arguments and all.
//
// Input: the message on the first line, "signal <interface>.<member>" or
// "reply <namespace> <key>" (the reply to a Read of that setting) or "error";
// then one argument a line: a type code and its value ("u 1", "i -1", "x 7",
// "t 7", "n -2", "q 2", "y 1", "b true", "d 0.5", "s text", "o /path",
// "g sig", "ay bytes", "as a|b", "av u 1|s x", "a{sv} key=u 1|other=b true"),
// "v " before any of them wrapping it in a variant, as often as given.
//
// What is read is what was sent: a setting only from the three followed, of
// its own type, the number or flag it carries; a notification's id, action
// key and reason from arguments of their types; nothing from anything else,
// and everything from what is well formed. The portal's setting, applied,
// gives the appearance it stands for.

#include "app/core/platform/appearance.h"
#include "fuzz/fuzz_input.h"
#include "host/plugins/local_notifications_plugin.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace {

using vo::fuzz::require;

constexpr int kMaxDepth = 8;

QVariant valueOf(QString text, int depth = 0)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString code = space < 0 ? text : text.left(space);
    const QString rest = space < 0 ? QString() : text.mid(space + 1);
    bool ok = false;
    if (code == QLatin1String("v") && depth < kMaxDepth)
        return QVariant::fromValue(QDBusVariant(valueOf(rest, depth + 1)));
    if (code == QLatin1String("u")) {
        const uint n = rest.toUInt(&ok);
        return ok ? QVariant(n) : QVariant(rest);
    }
    if (code == QLatin1String("i")) {
        const int n = rest.toInt(&ok);
        return ok ? QVariant(n) : QVariant(rest);
    }
    if (code == QLatin1String("x"))
        return QVariant(rest.toLongLong());
    if (code == QLatin1String("t"))
        return QVariant(rest.toULongLong());
    if (code == QLatin1String("n"))
        return QVariant::fromValue(short(rest.toShort()));
    if (code == QLatin1String("q"))
        return QVariant::fromValue(ushort(rest.toUShort()));
    if (code == QLatin1String("y"))
        return QVariant::fromValue(uchar(rest.toUShort()));
    if (code == QLatin1String("b"))
        return QVariant(rest == QLatin1String("true"));
    if (code == QLatin1String("d"))
        return QVariant(rest.toDouble());
    if (code == QLatin1String("s"))
        return QVariant(rest);
    if (code == QLatin1String("o"))
        return QVariant::fromValue(QDBusObjectPath(rest));
    if (code == QLatin1String("g"))
        return QVariant::fromValue(QDBusSignature(rest));
    if (code == QLatin1String("ay"))
        return QVariant(rest.toUtf8());
    if (code == QLatin1String("as"))
        return QVariant(rest.split(QLatin1Char('|')));
    if (code == QLatin1String("av") && depth < kMaxDepth) {
        QVariantList list;
        for (const QString &item : rest.split(QLatin1Char('|')))
            list << valueOf(item, depth + 1);
        return list;
    }
    if (code == QLatin1String("a{sv}") && depth < kMaxDepth) {
        QVariantMap map;
        for (const QString &item : rest.split(QLatin1Char('|'))) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            map.insert(item.left(eq), valueOf(eq < 0 ? QString() : item.mid(eq + 1), depth + 1));
        }
        return map;
    }
    return QVariant(text);
}

// Taken out of the variants it came in, as far as the portal nests them.
QVariant unwrapped(QVariant v)
{
    for (int i = 0; i < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

std::optional<qulonglong> wholeNumber(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
        return v.toULongLong();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
        if (v.toLongLong() < 0)
            return std::nullopt;
        return qulonglong(v.toLongLong());
    default:
        return std::nullopt;
    }
}

// What the setting should read as, for one the client follows.
std::optional<vo::PortalSettingValue> expectedSetting(const QString &ns, const QString &key,
                                                      const QVariant &value)
{
    using Setting = vo::PortalSettingValue::Setting;
    vo::PortalSettingValue out;
    const QVariant v = unwrapped(value);
    const bool appearance = ns == QLatin1String("org.freedesktop.appearance");
    if (appearance && (key == QLatin1String("color-scheme") || key == QLatin1String("contrast"))) {
        out.setting = key == QLatin1String("contrast") ? Setting::contrast : Setting::colorScheme;
        if (const auto n = wholeNumber(v); n && *n <= 0xFFFFFFFFull)
            out.number = uint(*n);
    } else if (ns == QLatin1String("org.gnome.desktop.interface") &&
               key == QLatin1String("enable-animations")) {
        out.setting = Setting::enableAnimations;
        if (v.userType() == QMetaType::Bool)
            out.flag = v.toBool();
    } else {
        return std::nullopt;
    }
    return out;
}

QString described(const QString &head, const QVariantList &args)
{
    QString out = head;
    for (const QVariant &a : args)
        out += QLatin1Char('\n') + QString::fromLatin1(a.typeName() ? a.typeName() : "?") + QLatin1Char(' ') +
               unwrapped(a).toString();
    return out;
}

void checkApplied(const vo::PortalSettingValue &value)
{
    vo::PortalAppearance portal{QDBusConnection(QStringLiteral("vo-fuzz-no-bus"))};
    portal.apply(value);
    const vo::PlatformAppearanceSignals now = portal.current();
    using Setting = vo::PortalSettingValue::Setting;
    if (value.setting == Setting::colorScheme && value.number == 1u)
        require(now.brightness == vo::PlatformBrightness::dark, "color-scheme 1 is dark");
    if (value.setting == Setting::colorScheme && value.number == 2u)
        require(now.brightness == vo::PlatformBrightness::light, "color-scheme 2 is light");
    if (value.setting == Setting::contrast)
        require(now.highContrast == (value.number == 1u), "contrast 1, and only 1, is high");
    if (value.setting == Setting::enableAnimations)
        require(portal.reduceMotion() == (value.flag == false),
                "motion is reduced only when animations are off");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const QString head = vo::fuzz::utf8(lines.next());
    QVariantList args;
    while (!lines.rest().empty() && args.size() < 8)
        args << valueOf(vo::fuzz::utf8(lines.next()));
    const QString shown = described(head, args);

    const QStringList words = head.split(QLatin1Char(' '));
    const QString kind = words.value(0);
    QDBusMessage message;
    QString ns, key;
    if (kind == QLatin1String("signal")) {
        const QString name = words.value(1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                             name.left(dot), dot < 0 ? name : name.mid(dot + 1));
    } else if (kind == QLatin1String("reply")) {
        ns = words.value(1);
        key = words.value(2);
        message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("Read"))
                      .createReply();
    } else {
        message = QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), head);
    }
    message.setArguments(args);

    // The portal's signal and reply.
    const std::optional<vo::PortalSettingValue> changed = vo::portalSettingChangedOf(message);
    const bool settingShape = message.type() == QDBusMessage::SignalMessage && args.size() == 3 &&
                              args[0].userType() == QMetaType::QString &&
                              args[1].userType() == QMetaType::QString;
    const std::optional<vo::PortalSettingValue> expectedChange =
        settingShape ? expectedSetting(args[0].toString(), args[1].toString(), args[2]) : std::nullopt;
    require(changed == expectedChange, "SettingChanged reads as what it carries", shown);

    const std::optional<vo::PortalSettingValue> read = vo::portalReadReplyOf(ns, key, message);
    const std::optional<vo::PortalSettingValue> expectedRead =
        message.type() == QDBusMessage::ReplyMessage && !args.isEmpty() ? expectedSetting(ns, key, args[0])
                                                                        : std::nullopt;
    require(read == expectedRead, "a Read's reply reads as what it carries", shown);
    for (const auto &value : {changed, read})
        if (value)
            checkApplied(*value);

    // The notification service's signals.
    const std::optional<host::NotificationServiceSignal> service = host::notificationServiceSignalOf(message);
    const bool fromService = message.type() == QDBusMessage::SignalMessage &&
                             message.interface() == QLatin1String("org.freedesktop.Notifications") &&
                             args.size() == 2 && args[0].userType() == QMetaType::UInt;
    const bool action = fromService && message.member() == QLatin1String("ActionInvoked") &&
                        args[1].userType() == QMetaType::QString;
    const bool closed = fromService && message.member() == QLatin1String("NotificationClosed") &&
                        args[1].userType() == QMetaType::UInt;
    require(service.has_value() == (action || closed), "only the two signals, well formed, are read", shown);
    if (service) {
        require(service->serverId == args[0].toUInt(), "the notification is the one named", shown);
        if (action)
            require(service->kind == host::NotificationServiceSignal::Kind::actionInvoked &&
                        service->actionKey == args[1].toString(),
                    "the action is the one invoked", shown);
        else
            require(service->kind == host::NotificationServiceSignal::Kind::closed &&
                        service->reason == args[1].toUInt(),
                    "the close is the one told", shown);
    }
    return 0;
}
