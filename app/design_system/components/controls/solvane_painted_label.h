#pragma once

// A wrapped line of plain text in one text style and colour of the theme,
// drawn as the word-wrapped SolvaneTextLabel draws it, at a fraction of the
// cost: its size at a width is measured once per font, text and width and
// remembered, and it is a single painted widget. For long lists of static
// text; use SolvaneTextLabel where text is selected or changes often.

#include "app/design_system/theme/themed_widget.h"

namespace vo {

// The size a plain text takes wrapped in `width` (whole pixels), as a
// word-wrapped QLabel measures it; remembered per thread.
QSize wrappedLabelSize(const QFont &font, const QString &text, int width);

class SolvanePaintedLabel final : public ThemedWidget {
    Q_OBJECT
public:
    SolvanePaintedLabel(const QString &text, const QString &key, TextStyle VorantisTypography::*style,
                        QColor VorantisColors::*color, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    TextStyle VorantisTypography::*m_style;
    QColor VorantisColors::*m_color;
};

} // namespace vo
