#pragma once

// The rows of the appearance card: the theme, the wall-mount board (offered
// while the appearance in force is dark, in windows of 600 px and wider),
// reduced motion, the dashboard density and fill, and a closing note.

#include "app/core/platform/appearance_mode.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QPointer>

class QLabel;

namespace vo {

class SolvaneRowDivider;
class SolvaneSegmented;
class SolvaneSwitchRow;
class SolvaneThemePicker;

class AppearanceCardBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit AppearanceCardBody(reactive::Container &container, QWidget *parent = nullptr);

protected:
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followWindow();
    void syncWallMountRow();
    void styleTexts();

    reactive::Container &m_container;
    AppearanceMode m_resolved = AppearanceMode::dark;
    QPointer<QWidget> m_window;
    SolvaneThemePicker *m_picker;
    SolvaneRowDivider *m_wallMountDivider;
    SolvaneSwitchRow *m_wallMount;
    SolvaneSwitchRow *m_reduceMotion;
    QLabel *m_densityTitle;
    SolvaneSegmented *m_density;
    QLabel *m_densityHelp;
    SolvaneSwitchRow *m_fill;
    QLabel *m_note;
};

} // namespace vo
