/*
 * Builds the loading row from the general setting row: read-only, so it offers no action, with a
 * new progress circle as its trailing part.
 */
#include "app/features/settings/sections/settings_spinner_row.h"

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/settings/sections/settings_progress.h"

namespace vo {

SolvaneSettingRow *settingsSpinnerRow(const QString &text, const QString &key, QWidget *parent)
{
    auto *row = new SolvaneSettingRow(text, parent);
    row->setObjectName(key);
    row->setKind(SolvaneRowKind::readOnly);
    row->setTrailing(new RowProgressCircle);
    return row;
}

} // namespace vo
