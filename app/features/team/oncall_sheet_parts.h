#pragma once

// What the on-call sheets share inside the feature: a sheet that draws its
// body anew from its state after every change, and small builders of notes
// and rows.

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"

#include <functional>

namespace vo::oncall_sheets {

class LiveSheet final : public ThemedWidget {
    Q_OBJECT
public:
    using Build = std::function<void(LiveSheet &, SolvaneModalBody &)>;
    LiveSheet(const QString &key, QWidget *parent, Build build);
    // Draws the body again from the state; safe from a tap inside the old body.
    void rebuild();
    SolvaneModalBody *body() const { return m_body; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    Build m_build;
    SolvaneModalBody *m_body = nullptr;
};

// A wrapped note in the small type; `color` the muted colour unless given.
SolvaneTextLabel *note(const QString &text, const QString &key,
                       QColor VorantisColors::*color = &VorantisColors::textSecondary);
SolvaneSettingRow *row(const QString &label, const QString &key, SolvaneRowKind kind);
// A titled card with its rows, dividers between them, and a footer under it.
QWidget *card(const QString &title, const QList<QWidget *> &rows, const QString &footer = {},
              const QString &key = {});
// The same card whose rows are one group of choices: the arrow keys move
// through them.
QWidget *choiceCard(const QString &title, const QList<QWidget *> &rows, const QString &footer = {},
                    const QString &key = {});
int gap(const QWidget *w);

} // namespace vo::oncall_sheets
