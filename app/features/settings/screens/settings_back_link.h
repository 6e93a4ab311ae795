#pragma once

// "← Devices": returns from a settings page to the one it was opened from.

#include "app/design_system/components/controls/solvane_control.h"
#include "lib/reactive/reactive.h"

namespace vo {

class SettingsBackLink final : public SolvaneControl {
    Q_OBJECT
public:
    SettingsBackLink(reactive::Container &container, const QString &label, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
};

} // namespace vo
