#pragma once

// The warning mark of the on-call cards: the attention glyph in the warning
// text colour, alone or in front of a line of text in the same colour.

#include "app/design_system/theme/themed_widget.h"

namespace vo {

class OnCallWarningMark final : public ThemedWidget {
public:
    explicit OnCallWarningMark(double size = 12, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_size;
};

// The mark and a wrapped caption line; `key` names the text.
QWidget *onCallWarningLine(const QString &text, const QString &key);

} // namespace vo
