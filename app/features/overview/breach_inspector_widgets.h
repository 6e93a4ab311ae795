#pragma once
// The breach inspector's small widgets: texts in runs of styles, gaps of a
// token size, the back-inside line that fades in once, the statistics that
// wrap, and "Open panel".
#include "app/design_system/components/paint/styled_text.h"

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

class QWidget;

namespace vo::overview::inspector {

// Plain text in runs of styles and colours; at most `maxLines` lines (0: no
// limit), or with `fitOneLine` scaled down to one line that fits.
QWidget *styledText(const QString &key, std::vector<StyledRun> runs, int maxLines, bool fitOneLine,
                    QWidget *parent);

// A fixed gap of a token size.
QWidget *gap(double px, QWidget *parent);

// Holds `child`, fading it in when first shown if `animate`; full opacity after.
QWidget *fadeInOnce(QWidget *child, bool animate, std::chrono::milliseconds duration, QWidget *parent);

// Statistics in wrapping lines, 20 px apart in a line and 8 px between lines;
// `addStat` appends one to a wrap that `statWrap` made.
QWidget *statWrap(QWidget *parent);
void addStat(QWidget *wrap, QWidget *stat);

// "Open panel", outlined in the severity's colour; disabled without an action.
QWidget *openPanelButton(bool critical, std::function<void()> action, QWidget *parent);

} // namespace vo::overview::inspector
