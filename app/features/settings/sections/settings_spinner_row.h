#pragma once

// The row a settings card shows while what it lists is still loading: the
// text and a small progress circle at its end. Any section's card may use it.

#include <QString>

class QWidget;

namespace vo {

class SolvaneSettingRow;

// A read-only row "text" with the progress circle as its trailing part;
// `key` is its object name.
SolvaneSettingRow *settingsSpinnerRow(const QString &text,
                                      const QString &key = QStringLiteral("settings-spinner-row"),
                                      QWidget *parent = nullptr);

} // namespace vo
