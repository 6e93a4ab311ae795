#pragma once

// The two cards at the top of the alerts screen that lead the user to receive
// alarms on this device: asking for the notification permission while it can
// still be asked for, and, once this device receives push, switching push on
// at the active site where it is off. Each can be put away for good: the
// first once for the device, the second per site. The alerts screen places
// them, with its own horizontal margin.

#include "app/core/config/preferences.h"
#include "app/core/sites/site.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QString>

#include <optional>

class QLabel;

namespace vo {

class SolvaneTextLabel;

// Whether the user chose "Not now" for the site on this device.
class PushSiteNudgeDismissed final : public reactive::FamilyNotifier<bool, QString> {
public:
    bool build(const QString &slug) override;
    void setDismissed();

    // "push_site_nudge_dismissed:" and the slug, percent-encoded so that a
    // "/" or "\" in it cannot split the key into groups.
    static RuntimePrefKey<bool> keyFor(const QString &slug);
};

extern const reactive::NotifierFamily<PushSiteNudgeDismissed, QString> pushSiteNudgeDismissedProvider;

// The active site when this device receives push and the user has push
// switched off there (and has not put the card away); none otherwise. The
// site's routing is read only once the device can receive push.
extern const reactive::Provider<std::optional<Site>> pushSiteNudgeProvider;

// "Alarms at <site> aren't pushed to this app" with "Turn on" and "Not now".
// Parts: "push-site-nudge", "push-site-nudge-title", "push-site-nudge-body",
// "push-site-nudge-error", "push-site-nudge-turn-on", "push-site-nudge-not-now".
class PushSiteNudgeCard final : public ThemedWidget {
    Q_OBJECT
public:
    PushSiteNudgeCard(reactive::Container &container, Site site, double horizontalMargin,
                      QWidget *parent = nullptr);
    bool isBusy() const { return m_busy; }
    void turnOn();
    void notNow();

private:
    void sync();

    reactive::Container &m_container;
    Site m_site;
    bool m_busy = false;
    std::optional<QString> m_error;
    SolvaneTextLabel *m_errorLine;
    QWidget *m_turnOn;
};

// "Turn on push alerts" with "Enable" and a dismiss button. Parts:
// "push-priming", "push-priming-enable", "push-priming-dismiss".
class PushPrimingCard final : public ThemedWidget {
    Q_OBJECT
public:
    PushPrimingCard(reactive::Container &container, double horizontalMargin, QWidget *parent = nullptr);
    void enable();
    void dismiss();

private:
    reactive::Container &m_container;
};

} // namespace vo
