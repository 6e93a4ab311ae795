/*
 * Each fake keeps the last value a test gave it in a plain field, so a getter and the matching
 * signal tell the same story. A setter stores first and emits second, and it emits even when the
 * new value equals the old one.
 */
#pragma once

// Platform signal sources that tests set by hand.

#include "app/core/platform/appearance.h"
#include "app/core/platform/connectivity.h"

namespace vo::test {

class FakeConnectivity final : public vo::Connectivity {
public:
    explicit FakeConnectivity(QList<vo::ConnectionKind> kinds = {vo::ConnectionKind::wifi}) : m_kinds(std::move(kinds)) {}
    QList<vo::ConnectionKind> checkConnectivity() const override { return m_kinds; }
    // Reports a change, as the platform would.
    void report(QList<vo::ConnectionKind> kinds)
    {
        // Stored before the emit, so a slot that calls checkConnectivity() already gets the new
        // list.
        m_kinds = std::move(kinds);
        emit connectivityChanged(m_kinds);
    }

private:
    QList<vo::ConnectionKind> m_kinds;
};

class FakePlatformAppearance final : public vo::PlatformAppearance {
public:
    vo::PlatformAppearanceSignals current() const override { return m_current; }
    bool reduceMotion() const override { return m_reduceMotion; }
    void set(vo::PlatformAppearanceSignals s)
    {
        m_current = s;
        emit appearanceChanged(s);
    }
    void setReduceMotion(bool on)
    {
        m_reduceMotion = on;
        emit reduceMotionChanged(on);
    }

private:
    vo::PlatformAppearanceSignals m_current;
    bool m_reduceMotion = false;
};

} // namespace vo::test
