#pragma once

#include "app/features/admin/acting_as.h"
#include "lib/reactive/reactive.h"

#include <functional>
#include <memory>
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
    void end(ActingAsEndCause cause = ActingAsEndCause::stopped)
    {
        if (!state())
            return;
        m_lastEndCause = cause;
        setState(std::nullopt);
    }
    // The backend said the session ran out.
    void expire() { end(ActingAsEndCause::expired); }
    std::optional<ActingAsEndCause> lastEndCause() const { return m_lastEndCause; }

private:
    std::optional<ActingAsEndCause> m_lastEndCause;
};

inline const auto actingAsProvider =
    reactive::NotifierProvider<ActingAsNotifier>(QStringLiteral("actingAsProvider")).keepAlive();

inline const auto isActingProvider = reactive::Provider<bool>(
    QStringLiteral("isActingProvider"), [](reactive::Ref &ref) { return ref.watch(actingAsProvider).has_value(); });

// The reader and expiry callback for the view-as interceptor of a client built
// by `ref`'s provider: they read without watching and act only while that
// provider is alive.
inline std::function<std::optional<ActingAs>()> actingAsReaderFor(reactive::Ref &ref)
{
    std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
    return [weak]() -> std::optional<ActingAs> {
        auto r = weak.lock();
        if (!r || !r->mounted())
            return std::nullopt;
        return r->read(actingAsProvider);
    };
}

inline std::function<void()> actingAsExpiryFor(reactive::Ref &ref)
{
    std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
    return [weak] {
        auto r = weak.lock();
        if (r && r->mounted())
            r->notifier(actingAsProvider).expire();
    };
}

} // namespace vo
