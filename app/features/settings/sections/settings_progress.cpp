#include "app/features/settings/sections/settings_progress.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr double kStroke = 2;

} // namespace

RowProgressCircle::RowProgressCircle(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("row-progress"));
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Loading"));
}

void RowProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colors().accent, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);
    // A still three-quarter arc: it says "working" without asking for motion.
    p.drawArc(box, 90 * 16, -270 * 16);
}

QWidget *rowInlineError(const QString &text, const QString &key, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(key);
    auto *layout = new QVBoxLayout(holder);
    const VorantisSpacing &space = voSpacing(holder);
    layout->setContentsMargins(int(space.lg), int(space.xs), int(space.lg), int(space.sm));
    auto *label = new QLabel(text, holder);
    label->setObjectName(key + QStringLiteral("-text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(voType(holder).caption.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, voColors(holder).alarmText);
    label->setPalette(palette);
    layout->addWidget(label);
    return holder;
}

} // namespace vo

#include "moc_settings_progress.cpp"
