#pragma once

// The sheet that asks how long to silence this device: four fixed spans and a
// date picker. It closes with the chosen end (a QDateTime in UTC), or none.

#include "app/design_system/components/controls/solvane_control.h"

#include <QDateTime>

namespace vo {

class SolvaneModalBody;

// A plain option: the muted-bell glyph and the label, tappable as a whole.
class MuteOptionRow final : public SolvaneControl {
    Q_OBJECT
public:
    MuteOptionRow(QString label, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

class MuteSheetBody final : public ThemedWidget {
    Q_OBJECT
public:
    // `now` is when the sheet opened; the options count from it.
    explicit MuteSheetBody(QDateTime now, QWidget *parent = nullptr);

    SolvaneModalBody *body() const { return m_body; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void pickDate();

    QDateTime m_now;
    SolvaneModalBody *m_body;
};

} // namespace vo
