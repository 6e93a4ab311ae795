#pragma once

// Small pieces of push state that screens build on: the priming card flags
// and its visibility, test-push receipts and confirmation, and the guidance
// shown when a test push is not displayed.

#include "app/core/config/config_providers.h"
#include "app/core/config/preferences.h"
#include "app/core/push/push_providers.h"
#include "lib/reactive/reactive.h"

#include <QStringList>

#include <optional>

namespace vo {

inline const PrefKey<bool> kPushPrimingDismissedPref{"push_priming_dismissed", false};
inline const PrefKey<bool> kPushPermissionAskedPref{"push_permission_asked", false};
inline const PrefKey<bool> kPushConfirmedPref{"push_confirmed_on_device", false};

// A boolean flag read from, and written through to, the preferences.
template <const PrefKey<bool> &Key> class PrefFlag : public reactive::Notifier<bool> {
public:
    bool build() override { return ref().read(sharedPreferencesProvider)->get(Key); }

protected:
    void store(bool v)
    {
        ref().read(sharedPreferencesProvider)->set(Key, v);
        setState(v);
    }
};

class PushPrimingDismissed : public PrefFlag<kPushPrimingDismissedPref> {
public:
    void setDismissed() { store(true); }
};
class PushPermissionAsked : public PrefFlag<kPushPermissionAskedPref> {
public:
    void setAsked() { store(true); }
};
class PushConfirmed : public PrefFlag<kPushConfirmedPref> {
public:
    void confirm() { store(true); }
    void reset() { store(false); }
};

struct TestReceipt {
    QString deviceId; // empty when the test push named none
    int seq = 0;      // 1 for the first receipt, one more for each later one
    bool operator==(const TestReceipt &) const = default;
};

class PushTestReceipt : public reactive::Notifier<std::optional<TestReceipt>> {
public:
    std::optional<TestReceipt> build() override { return std::nullopt; }
    void record(const QString &deviceId) { setState(TestReceipt{deviceId, ++m_counter}); }

private:
    int m_counter = 0;
};

extern const reactive::NotifierProvider<PushPrimingDismissed> pushPrimingDismissedProvider;
extern const reactive::NotifierProvider<PushPermissionAsked> pushPermissionAskedProvider;
extern const reactive::NotifierProvider<PushConfirmed> pushConfirmedProvider;
extern const reactive::NotifierProvider<PushTestReceipt> pushTestReceiptProvider;

// Whether the session is the shared demo account; the session overrides it.
extern const reactive::Provider<bool> pushDemoSessionProvider;

// Whether asking the system for permission is still worth offering.
bool pushPermissionAskable(const PushService &push, PushPermission permission, bool asked);

struct DisplayGuidance {
    QString title;
    QStringList steps;
};
DisplayGuidance nativeDisplayGuidance(bool beta);
DisplayGuidance webDisplayGuidance();

// Whether the alerts screen shows the push priming card; a permission still
// loading or failed hides it.
extern const reactive::Provider<bool> pushPrimingVisibleProvider;

} // namespace vo
