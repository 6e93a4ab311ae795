#pragma once

// A label of plain text in one text style and colour of the theme, restyled
// when the appearance changes. The text is never read as markup: it may come
// from a dashboard or a peer.

#include "app/design_system/theme/themed_widget.h"

#include <QLabel>

namespace vo {

// Its own class name lets a role given to it (a heading) be found before Qt's label's.
class SolvaneTextLabel : public Themed<QLabel> {
    Q_OBJECT
public:
    SolvaneTextLabel(const QString &text, const QString &key, TextStyle VorantisTypography::*style,
                     QColor VorantisColors::*color, QWidget *parent = nullptr);

    // As QLabel's, with the direction controls of outside text made inert.
    void setText(const QString &text);

    // The same margin of this spacing token on every side (none until set).
    void setPadding(double VorantisSpacing::*padding);
    void setTextColor(QColor VorantisColors::*color);
    QColor VorantisColors::*textColor() const { return m_color; }

protected:
    void appearanceChanged() override;

private:
    void restyle();

    TextStyle VorantisTypography::*m_style;
    QColor VorantisColors::*m_color;
    double VorantisSpacing::*m_padding = nullptr;
};

} // namespace vo
