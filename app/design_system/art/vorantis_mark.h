#pragma once

// The brand mark and the lockup (mark and word) in the brand's own colours.

#include "app/design_system/theme/themed_widget.h"

namespace vo {

QString vorantisMarkPath();
// The lockup for a dark colour scheme (light letters) or a light one.
QString vorantisLockupPath(bool darkScheme);

class VorantisMark : public ThemedWidget {
    Q_OBJECT
public:
    explicit VorantisMark(double size = 48, QWidget *parent = nullptr);

    double markSize() const { return m_size; }
    void setMarkSize(double size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_size;
};

// The lockup at a fixed height; the variant follows the theme's brightness.
class VorantisLockup : public ThemedWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 28;
    explicit VorantisLockup(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool darkScheme() const;
};

} // namespace vo
