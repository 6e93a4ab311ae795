/*
 * Renders a widget into an image at twice its size and passes it to the same save step that takes
 * ready-made images, which does nothing when no directory is set.
 */
#include "tests/support/snapshot.h"

#include <QDir>
#include <QLayout>
#include <QWidget>

namespace vo::test {

QString snapshotDir() { return qEnvironmentVariable("VO_SNAPSHOT_DIR"); }

void saveSnapshot(const QImage &image, const QString &name)
{
    const QString dir = snapshotDir();
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QString safe = name;
    // A slash left in the name would point into a subdirectory that mkpath did not create.
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    image.save(QDir(dir).filePath(safe + QStringLiteral(".png")));
}

QImage snapshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return {};
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    const qreal dpr = 2.0;
    QImage image(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    widget->render(&image);
    saveSnapshot(image, name);
    return image;
}

} // namespace vo::test
