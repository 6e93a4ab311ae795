/*
 * Builds the inline error as a holder widget with a single wrapped label, taking margins, font and
 * colour from the theme; the label's object name is the holder's key plus "-text".
 */
#include "app/features/settings/sections/settings_progress.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vo {

QWidget *rowInlineError(const QString &text, const QString &key, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(key);
    auto *layout = new QVBoxLayout(holder);
    const VorantisSpacing &space = voSpacing(holder);
    layout->setContentsMargins(int(space.lg), int(space.xs), int(space.lg), int(space.sm));
    auto *label = new QLabel(text, holder);
    label->setObjectName(key + QStringLiteral("-text"));
    // Markup characters in the message are shown literally instead of being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(voType(holder).caption.font());
    // Working on a copy of the label's own palette changes the text colour and keeps its other
    // roles.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, voColors(holder).alarmText);
    label->setPalette(palette);
    layout->addWidget(label);
    return holder;
}

} // namespace vo
