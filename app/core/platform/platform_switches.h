#pragma once

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace vo {

// Paths of other platforms that exist in the code but never run in this build.
inline constexpr bool kIsWeb = false;
// Overridden to true only by automated test harnesses that cannot drive system dialogs.
inline constexpr bool kRunningUnderTestHarnessDefault = false;

// Keeps the display awake while the wall-mount mode is on.
class WakeLockService {
public:
    virtual ~WakeLockService() = default;
    virtual void acquire() = 0;
    virtual void release() = 0;
};

class NoopWakeLockService final : public WakeLockService {
public:
    void acquire() override {}
    void release() override {}
};

class UnsupportedOperation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Web-only page redirect; always throws here.
[[noreturn]] void redirectTo(const QUrl &address);

// The origin of the process's base address (used only by the web sign-in path).
QString currentOrigin();

} // namespace vo
