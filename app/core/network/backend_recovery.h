#pragma once

// Whether the backend answers. A read that got no answer, or a server error,
// marks the backend failing; the next answer ends that, and each end counts
// as one recovery. What shows a failed read reads it again on a recovery, so
// a backend that is back is noticed on the next read of anything, not only at
// each screen's own next turn.

#include "lib/http/interceptor.h"
#include "lib/reactive/reactive.h"

#include <exception>
#include <functional>
#include <memory>

namespace vo {

enum class BackendOutcome {
    answered, // an answer below 500: the backend is there
    failed,   // a server error, or no answer at all (refused, dropped, timed out)
    unknown,  // cancelled, or stopped before it was sent (no session)
};

// What the end of one request says about the backend; null is a success.
BackendOutcome backendOutcomeOf(const std::exception_ptr &error);

// Its state counts the recoveries: the answers that ended a failing spell.
class BackendRecovery final : public reactive::Notifier<int> {
public:
    int build() override { return 0; }
    void note(BackendOutcome outcome);
    bool failing() const { return m_failing; }

private:
    bool m_failing = false;
};

extern const reactive::NotifierProvider<BackendRecovery> backendRecoveryProvider;

// True while the backend is failing: since its last answer, a read got no
// answer or a server error. What was read before no longer arrives meanwhile.
class BackendFailing final : public reactive::Notifier<bool> {
public:
    bool build() override { return false; }
    void set(bool failing) { setState(failing); }
};

extern const reactive::NotifierProvider<BackendFailing> backendFailingProvider;

// Tells `note` how each request ended, after every retry of the chain inside it.
std::shared_ptr<http::Interceptor> backendRecoveryInterceptor(std::function<void(BackendOutcome)> note);

} // namespace vo
