/*
 * Keeps style, colour and padding as pointers to theme members instead of copied values, so
 * restyle() can read them afresh from the current theme after a setter or an appearance change.
 */
#include "app/design_system/components/controls/solvane_text_label.h"

#include "app/domain/entities/inert_text.h"

namespace vo {

SolvaneTextLabel::SolvaneTextLabel(const QString &text, const QString &key,
                                   TextStyle VorantisTypography::*style, QColor VorantisColors::*color,
                                   QWidget *parent)
    : Themed<QLabel>(parent), m_style(style), m_color(color)
{
    setObjectName(key);
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    restyle();
}

// Hides QLabel::setText(), which is not virtual: a call through a QLabel pointer passes the text
// on without the conversion. text() returns the converted form.
void SolvaneTextLabel::setText(const QString &text)
{
    QLabel::setText(withInertDirections(text));
}

void SolvaneTextLabel::setPadding(double VorantisSpacing::*padding)
{
    m_padding = padding;
    restyle();
}

void SolvaneTextLabel::setTextColor(QColor VorantisColors::*color)
{
    if (color == m_color)
        return;
    m_color = color;
    restyle();
}

void SolvaneTextLabel::appearanceChanged()
{
    restyle();
    Themed<QLabel>::appearanceChanged();
}

void SolvaneTextLabel::restyle()
{
    // Built before it is placed under a theme: styled once it arrives.
    if (!themeOf(this))
        return;
    setFont((typography().*m_style).font());
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colors().*m_color);
    setPalette(p);
    // A null m_padding means no margin; fractions are cut off, so 7.5 gives 7.
    const int pad = m_padding ? int(spacing().*m_padding) : 0;
    setContentsMargins(pad, pad, pad, pad);
}

} // namespace vo
