#pragma once

// Whether animations run. The application turns them off when the platform asks
// for reduced motion or the user chose it; animated components then show their
// end state at once.

#include <QObject>

#include <chrono>

namespace vo {

class ReducedMotion : public QObject {
    Q_OBJECT
public:
    static ReducedMotion &instance();

    static bool animationsDisabled() { return instance().m_disabled; }
    static void setAnimationsDisabled(bool disabled);

    // The duration to animate with: zero while animations are off.
    static std::chrono::milliseconds effective(std::chrono::milliseconds d)
    {
        return animationsDisabled() ? std::chrono::milliseconds(0) : d;
    }

signals:
    void changed(bool animationsDisabled);

private:
    ReducedMotion() = default;
    bool m_disabled = false;
};

} // namespace vo
