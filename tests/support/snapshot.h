#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace vo::test {

// The directory snapshots go to ($VO_SNAPSHOT_DIR), or empty when unset.
QString snapshotDir();

// Renders the widget (laid out at its current size) and, when VO_SNAPSHOT_DIR
// is set, writes <dir>/<name>.png. Returns the rendered image either way.
QImage snapshot(QWidget *widget, const QString &name);

// Writes an already painted image under the same rule.
void saveSnapshot(const QImage &image, const QString &name);

} // namespace vo::test
