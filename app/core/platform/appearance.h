#pragma once

// The platform's appearance settings: light or dark, high contrast, and
// whether it asks for reduced motion. They decide the theme when the user
// leaves the appearance to the system.

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusMessage;
class QDBusVariant;

namespace vo {

enum class PlatformBrightness { light, dark };

struct PlatformAppearanceSignals {
    PlatformBrightness brightness = PlatformBrightness::light;
    bool highContrast = false;
    bool operator==(const PlatformAppearanceSignals &) const = default;
};

// The appearance the system asks for. Dark wins over high contrast.
enum class SystemAppearance { light, dark, highContrast };
SystemAppearance systemAppearanceOf(const PlatformAppearanceSignals &signals_);

// One setting of the portal's that the client follows, as a Read answers it
// or SettingChanged announces it. A value of the wrong type is no value: the
// fallback then decides, as when the portal does not know the key.
struct PortalSettingValue {
    enum class Setting { colorScheme, contrast, enableAnimations };
    Setting setting = Setting::colorScheme;
    std::optional<uint> number; // color-scheme and contrast: a whole number
    std::optional<bool> flag;   // enable-animations
    bool operator==(const PortalSettingValue &) const = default;
};

// What the portal's value of a setting means; none for a setting the client
// does not follow. The value may come wrapped in variants.
std::optional<PortalSettingValue> portalSettingOf(const QString &ns, const QString &key,
                                                  const QVariant &value);
// A SettingChanged signal's arguments (namespace, key, value); none when
// they are not those.
std::optional<PortalSettingValue> portalSettingChangedOf(const QDBusMessage &signal);
// The reply to a Read of the setting asked for; none for an error or a reply
// without a value.
std::optional<PortalSettingValue> portalReadReplyOf(const QString &ns, const QString &key,
                                                    const QDBusMessage &reply);

class PlatformAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual PlatformAppearanceSignals current() const = 0;
    // The platform asks for animations to be turned off.
    virtual bool reduceMotion() const = 0;

signals:
    void appearanceChanged(const vo::PlatformAppearanceSignals &current);
    void reduceMotionChanged(bool reduceMotion);
};

// The desktop's settings portal (org.freedesktop.portal.Settings):
// org.freedesktop.appearance color-scheme and contrast, and GNOME's
// enable-animations where the portal offers it. Changes are followed as the
// portal announces them. Until the portal answers, or when none does, the
// application palette decides light or dark, contrast is normal and motion on.
class PortalAppearance final : public PlatformAppearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    PlatformAppearanceSignals current() const override;
    bool reduceMotion() const override;
    // True once the portal answered at least one read.
    bool portalAnswered() const { return m_answered; }

    // Portal values as they arrive (a variant, possibly wrapped in variants).
    void apply(const QString &ns, const QString &key, const QVariant &value);
    void apply(const PortalSettingValue &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // Every SettingChanged, whatever its arguments: they are read here.
    void onSettingChanged(const QDBusMessage &signal);

private:
    void read(const QString &ns, const QString &key);
    void publish();

    QDBusConnection m_bus;
    std::optional<uint> m_colorScheme;
    std::optional<uint> m_contrast;
    std::optional<bool> m_animations;
    bool m_answered = false;
    PlatformAppearanceSignals m_published;
    bool m_reduceMotionPublished = false;
};

// The light-or-dark guess from the application palette: dark when the window
// background is darker than its text.
PlatformBrightness brightnessFromPalette();

} // namespace vo

Q_DECLARE_METATYPE(vo::PlatformAppearanceSignals)
