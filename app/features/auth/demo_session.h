#pragma once

#include "app/core/config/preferences.h"
#include "lib/reactive/reactive.h"

namespace vo {

inline const PrefKey<bool> kDemoSessionPref{"demo_session", false};

// Whether the signed-in account is the shared demo account: writes that would
// change shared setup are refused up front while it is true. The session is
// its only writer; the flag survives restarts.
class DemoSessionNotifier final : public reactive::Notifier<bool> {
public:
    bool build() override;
    // Publishes at once, then persists: true is stored, false removes the key.
    void set(bool value);
};

extern const reactive::NotifierProvider<DemoSessionNotifier> demoSessionProvider;

} // namespace vo
