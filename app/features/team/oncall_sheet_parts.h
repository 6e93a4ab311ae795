#pragma once

// What the on-call sheets share inside the feature: a sheet that draws its
// body anew from its state after every change, and small builders of notes
// and rows.

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"

#include "lib/async/spawn.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <functional>
#include <optional>

namespace vo {
class SolvaneButton;
}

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

// The sheets' buttons: a primary or secondary button with its key.
SolvaneButton *sheetButton(const QString &label, const QString &key, bool primary,
                           std::function<void()> onPressed);
// "Cancel", closing the sheet with nothing; keyed key + "-cancel".
void addCancel(SolvaneModalBody &body, const QString &key);

constexpr char16_t kEditorAddGlyph = 0xE13D;    // plus
constexpr char16_t kEditorRemoveGlyph = 0xE18E; // trash-2

// Asks through `ask` (a coroutine taking the sheet) and applies the answer while the sheet stands.
template <typename T, typename Ask> void ask(LiveSheet *sheet, Ask askFn, std::function<void(T)> then)
{
    QPointer<LiveSheet> self(sheet);
    async::spawn(
        [self, askFn, then]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const std::optional<T> v = co_await askFn(self.data());
            if (v && self)
                then(*v);
        },
        QStringLiteral("on-call sheet"));
}

// A picked instant, with what to tell of a time the clocks skip that day.
struct LocalPick {
    QDateTime instant;
    std::optional<QString> note;
};

// A date then a time of day in the device's zone, as an instant; none when either is dismissed.
QCoro::Task<std::optional<LocalPick>> pickLocal(QWidget *context, QString help, QDateTime current,
                                                QDateTime now, qint64 daysAhead);

} // namespace vo::oncall_sheets
