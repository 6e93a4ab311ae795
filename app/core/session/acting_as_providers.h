#pragma once

// The administrator's view-as session, read by every layer that serves the
// viewed user (sites, rights, the "X-Acting-As" header).

#include "app/core/session/acting_as.h"
#include "lib/reactive/reactive.h"

#include <optional>

namespace vo {

// Why a view-as session ended.
enum class ActingAsEndCause { stopped, expired };

// The administrator's view-as session, none while the user acts as themself.
class ActingAsNotifier final : public reactive::Notifier<std::optional<ActingAs>> {
public:
    std::optional<ActingAs> build() override { return std::nullopt; }
    void start(ActingAs acting) { setState(std::move(acting)); }
    // Ends the current session when there is one.
    void end(ActingAsEndCause cause = ActingAsEndCause::stopped);
    // The backend said the session ran out.
    void expire() { end(ActingAsEndCause::expired); }
    std::optional<ActingAsEndCause> lastEndCause() const { return m_lastEndCause; }

private:
    std::optional<ActingAsEndCause> m_lastEndCause;
};

extern const reactive::NotifierProvider<ActingAsNotifier> actingAsProvider;
extern const reactive::Provider<bool> isActingProvider;

} // namespace vo
