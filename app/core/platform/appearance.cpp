/*
 * Follows the desktop's appearance settings through the XDG settings portal and falls back to the
 * Qt palette where the portal states no preference. Initial read replies and change signals are
 * both reduced to a PortalSettingValue, which apply stores before calling publish. publish
 * compares the resulting state with what was last announced and emits only differences. Palette
 * changes reach publish through an event filter.
 */
#include "app/core/platform/appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <limits>

namespace vo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNs = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kContrast = QStringLiteral("contrast");
const QString kGnomeInterfaceNs = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");

// The portal's Read wraps the value in one more variant than ReadOne does.
QVariant unwrap(QVariant v)
{
    // Peels at most four layers, which bounds the loop however deeply a sender nests its value. A
    // value that is not wrapped passes through untouched.
    for (int i = 0; i < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

// The portal gives these as uint32; any whole number that fits is taken,
// nothing else (a text or a fraction is no setting).
std::optional<uint> asUint(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return v.toUInt();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong: {
        const qlonglong n = v.toLongLong();
        // The range is checked in 64 bits before narrowing, so -1 and 4294967296 give nothing
        // instead of wrapping round to a valid-looking number.
        return n >= 0 && n <= qlonglong(std::numeric_limits<uint>::max()) ? std::optional(uint(n))
                                                                          : std::nullopt;
    }
    case QMetaType::ULongLong: {
        const qulonglong n = v.toULongLong();
        return n <= std::numeric_limits<uint>::max() ? std::optional(uint(n)) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// Nothing is returned only for a setting that is not followed here. A followed setting with an
// unusable value still comes back, with its number or flag empty, and apply decides what that
// means.
std::optional<PortalSettingValue> portalSettingOf(const QString &ns, const QString &key,
                                                  const QVariant &value)
{
    using Setting = PortalSettingValue::Setting;
    const QVariant v = unwrap(value);
    PortalSettingValue out;
    if (ns == kAppearanceNs && key == kColorScheme) {
        out.setting = Setting::colorScheme;
        out.number = asUint(v);
    } else if (ns == kAppearanceNs && key == kContrast) {
        out.setting = Setting::contrast;
        out.number = asUint(v);
    } else if (ns == kGnomeInterfaceNs && key == kEnableAnimations) {
        out.setting = Setting::enableAnimations;
        if (v.userType() == QMetaType::Bool)
            out.flag = v.toBool();
    } else {
        return std::nullopt;
    }
    return out;
}

std::optional<PortalSettingValue> portalSettingChangedOf(const QDBusMessage &signal)
{
    const QVariantList args = signal.arguments();
    // The count is tested before the elements, so args[0] and args[1] exist when their types are
    // read. The third argument may have any type, as portalSettingOf judges it.
    if (signal.type() != QDBusMessage::SignalMessage || args.size() != 3 ||
        args[0].userType() != QMetaType::QString || args[1].userType() != QMetaType::QString)
        return std::nullopt;
    return portalSettingOf(args[0].toString(), args[1].toString(), args[2]);
}

// A reply does not say which setting it answers, so the caller passes the namespace and key it
// asked for. An error reply, including one for a timeout, gives nothing.
std::optional<PortalSettingValue> portalReadReplyOf(const QString &ns, const QString &key,
                                                    const QDBusMessage &reply)
{
    const QVariantList args = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || args.isEmpty())
        return std::nullopt;
    return portalSettingOf(ns, key, args[0]);
}

// Dark is tested first, so dark together with high contrast gives dark; high contrast shows only
// on a light desktop.
SystemAppearance systemAppearanceOf(const PlatformAppearanceSignals &s)
{
    if (s.brightness == PlatformBrightness::dark)
        return SystemAppearance::dark;
    return s.highContrast ? SystemAppearance::highContrast : SystemAppearance::light;
}

// Compares the window's background with its text: lightness 30 behind 220 is dark, and equal
// values count as light.
PlatformBrightness brightnessFromPalette()
{
    const QPalette p = QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness()
               ? PlatformBrightness::dark
               : PlatformBrightness::light;
}

PortalAppearance::PortalAppearance(QDBusConnection bus, QObject *parent)
    : PlatformAppearance(parent), m_bus(std::move(bus))
{
    // The starting values are recorded without a signal, since nobody can be connected yet. They
    // have to be set before publish can run, as it compares against them.
    m_published = current();
    m_reduceMotionPublished = reduceMotion();
    if (qApp)
        qApp->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    // Subscribed before the reads below, so a change made while they are under way is not missed.
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    read(kAppearanceNs, kColorScheme);
    read(kAppearanceNs, kContrast);
    read(kGnomeInterfaceNs, kEnableAnimations);
}

void PortalAppearance::read(const QString &ns, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << ns << key;
    // The call does not block and gives up after 3000 ms. The watcher is a child of this object,
    // so a reply still pending when the object is destroyed is dropped with it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ns, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // No portal, or the key is unknown there: the fallback stays.
        const std::optional<PortalSettingValue> value = portalReadReplyOf(ns, key, w->reply());
        if (!value)
            return;
        m_answered = true;
        apply(*value);
    });
}

void PortalAppearance::onSettingChanged(const QDBusMessage &signal)
{
    if (const std::optional<PortalSettingValue> value = portalSettingChangedOf(signal))
        apply(*value);
}

void PortalAppearance::apply(const QString &ns, const QString &key, const QVariant &value)
{
    if (const std::optional<PortalSettingValue> setting = portalSettingOf(ns, key, value))
        apply(*setting);
}

// An unusable colour scheme or contrast clears the stored number, which returns brightness to the
// palette or switches high contrast off. Animations differ: their last known flag is kept.
void PortalAppearance::apply(const PortalSettingValue &value)
{
    switch (value.setting) {
    case PortalSettingValue::Setting::colorScheme:
        m_colorScheme = value.number;
        break;
    case PortalSettingValue::Setting::contrast:
        m_contrast = value.number;
        break;
    case PortalSettingValue::Setting::enableAnimations:
        // A value that is no flag leaves what was known.
        if (!value.flag)
            return;
        m_animations = value.flag;
        break;
    }
    publish();
}

PlatformAppearanceSignals PortalAppearance::current() const
{
    PlatformAppearanceSignals s;
    // color-scheme: 1 prefers dark, 2 prefers light, 0 has no preference.
    if (m_colorScheme == 1u)
        s.brightness = PlatformBrightness::dark;
    else if (m_colorScheme == 2u)
        s.brightness = PlatformBrightness::light;
    else
        s.brightness = brightnessFromPalette();
    // An unknown contrast compares unequal to 1, so it counts as normal contrast.
    s.highContrast = m_contrast == 1u;
    return s;
}

bool PortalAppearance::reduceMotion() const
{
    // Motion is reduced only when animations are known to be off; without an answer it stays as
    // normal.
    return m_animations.has_value() && !*m_animations;
}

void PortalAppearance::publish()
{
    const PlatformAppearanceSignals now = current();
    if (now != m_published) {
        // Updated before the signal, so a slot that leads back into publish does not announce the
        // same state twice. If color-scheme is 1, for example, a palette change leaves the
        // brightness dark and nothing is emitted.
        m_published = now;
        emit appearanceChanged(now);
    }
    const bool reduce = reduceMotion();
    if (reduce != m_reduceMotionPublished) {
        m_reduceMotionPublished = reduce;
        emit reduceMotionChanged(reduce);
    }
}

bool PortalAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // Without a portal preference the palette decides, so follow its changes.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        publish();
    return false;
}

} // namespace vo

#include "moc_appearance.cpp"
