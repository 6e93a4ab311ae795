#include "app/core/platform/appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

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
    for (int i = 0; i < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

std::optional<uint> asUint(const QVariant &v)
{
    bool ok = false;
    const uint n = v.toUInt(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

} // namespace

SystemAppearance systemAppearanceOf(const PlatformAppearanceSignals &s)
{
    if (s.brightness == PlatformBrightness::dark)
        return SystemAppearance::dark;
    return s.highContrast ? SystemAppearance::highContrast : SystemAppearance::light;
}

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
    m_published = current();
    m_reduceMotionPublished = reduceMotion();
    if (qApp)
        qApp->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(kAppearanceNs, kColorScheme);
    read(kAppearanceNs, kContrast);
    read(kGnomeInterfaceNs, kEnableAnimations);
}

void PortalAppearance::read(const QString &ns, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << ns << key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ns, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError())
            return; // no portal, or the key is unknown there: the fallback stays
        m_answered = true;
        apply(ns, key, reply.value().variant());
    });
}

void PortalAppearance::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    apply(ns, key, value.variant());
}

void PortalAppearance::apply(const QString &ns, const QString &key, const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (ns == kAppearanceNs && key == kColorScheme)
        m_colorScheme = asUint(v);
    else if (ns == kAppearanceNs && key == kContrast)
        m_contrast = asUint(v);
    else if (ns == kGnomeInterfaceNs && key == kEnableAnimations && v.userType() == QMetaType::Bool)
        m_animations = v.toBool();
    else
        return;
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
    s.highContrast = m_contrast == 1u;
    return s;
}

bool PortalAppearance::reduceMotion() const
{
    return m_animations.has_value() && !*m_animations;
}

void PortalAppearance::publish()
{
    const PlatformAppearanceSignals now = current();
    if (now != m_published) {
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
