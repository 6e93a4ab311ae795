/*
 * Gives the step-up screens their passkey wording, a wrapping plain-text label in the caller's
 * style and colour, and a still arc drawn in the accent colour.
 */
#include "app/features/stepup/stepup_texts.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/theme/text_scale.h"
#include "lib/reactive/reactive.h"

#include <QLabel>
#include <QPainter>

namespace vo {

namespace {

constexpr double kStroke = 2;

} // namespace

QString passkeyPromptLabel(reactive::Container &container)
{
#ifdef Q_OS_MACOS
    if (!container.read(isWebProvider))
        return QStringLiteral("Use Touch ID");
#else
    Q_UNUSED(container); // only the macOS build has Touch ID
#endif
    return QStringLiteral("Use a passkey on this device");
}

QLabel *stepUpLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Markup in the text is shown as typed instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(style.font(TextScale::of(parent)));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

StepUpProgressCircle::StepUpProgressCircle(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("stepup-progress"));
    setAccessibleName(QStringLiteral("Waiting"));
    setFixedSize(sizeHint());
}

QSize StepUpProgressCircle::sizeHint() const
{
    const int side = int(4 * spacing().xs);
    return QSize(side, side);
}

void StepUpProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colors().accent, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Moved in by half the stroke so the pen's outer half is not clipped: a 16 px side leaves a 14
    // px box.
    const QRectF box = QRectF(rect()).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);
    // Qt counts sixteenths of a degree: the arc starts at twelve o'clock and runs clockwise to
    // nine.
    p.drawArc(box, 90 * 16, -270 * 16);
}

} // namespace vo

#include "moc_stepup_texts.cpp"
