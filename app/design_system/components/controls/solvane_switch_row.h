#pragma once

// A setting row whose trailing part is a drawn on/off switch; the whole row
// toggles. Turning it off may first ask the caller for confirmation.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_setting_row.h"

#include <QCoroTask>

namespace vo {

struct DisplaySwitchPaint {
    ThemePtr theme;
    double on = 0; // 0 off, 1 on; in between while animating
    bool nested = false;
};
struct DisplaySwitchGeometry {
    QRectF track;
    QRectF thumb;
};
DisplaySwitchGeometry displaySwitchGeometry(const VorantisSpacing &s, const VorantisElevation &e, double on);
void paintDisplaySwitch(QPainter &p, const DisplaySwitchPaint &ctx);

class DisplaySwitch : public ThemedWidget {
    Q_OBJECT
public:
    explicit DisplaySwitch(bool value, QWidget *parent = nullptr);
    void setValue(bool value);
    bool value() const { return m_value; }
    double position() const { return m_anim.value(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    bool m_value;
    ControlAnimation m_anim;
    KeyedPart *m_track;
    KeyedPart *m_thumb;
};

class SolvaneSwitchRow : public SolvaneSettingRow {
    Q_OBJECT
public:
    using ConfirmOff = std::function<QCoro::Task<bool>()>;

    SolvaneSwitchRow(const QString &label, bool value, QWidget *parent = nullptr);

    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }
    void setConfirmOff(ConfirmOff confirmOff) { m_confirmOff = std::move(confirmOff); }
    bool value() const { return m_value; }
    bool isBusy() const { return m_busy; }
    DisplaySwitch *displaySwitch() const { return m_switch; }

    // What a tap or keyboard activation does; awaitable for callers and tests.
    QCoro::Task<> toggle();

private:
    bool m_value;
    bool m_busy = false;
    std::function<void(bool)> m_onChanged;
    ConfirmOff m_confirmOff;
    DisplaySwitch *m_switch;
};

} // namespace vo
