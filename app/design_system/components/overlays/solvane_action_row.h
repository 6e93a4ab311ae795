#pragma once

// Buttons in lines aligned to the end, wrapping when the column is narrow; its
// height follows its width. A modal body's actions are one.
//
//   auto *row = new SolvaneActionRow(QStringLiteral("…-actions"), 8, 4, parent);
//   row->add(cancel);
//   row->add(confirm);

#include "app/design_system/theme/themed_widget.h"

#include <QList>
#include <QPointer>

namespace vo {

class SolvaneActionRow final : public ThemedWidget {
    Q_OBJECT
public:
    // `spacing` between the buttons of a line, `runSpacing` between lines.
    SolvaneActionRow(const QString &key, double spacing, double runSpacing, QWidget *parent = nullptr);

    // Takes the button over and places it after the others.
    void add(QWidget *action);
    // The buttons still alive, in order.
    QList<QWidget *> actions() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void place();

    double m_spacing;
    double m_runSpacing;
    QList<QPointer<QWidget>> m_actions;
};

} // namespace vo
