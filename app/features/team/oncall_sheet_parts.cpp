/*
 * Draws an on-call sheet from a builder callback and makes the notes, rows, cards and buttons that
 * fill it. LiveSheet keeps the callback and runs it again on every rebuild, replacing the whole
 * body, so anything that must outlast a redraw has to live outside that body. The free builders
 * pass no parent to the widgets they make, so the caller has to place each one. pickLocal is a
 * coroutine that asks for a day, then a time, and joins the two into one instant.
 */
#include "app/features/team/oncall_sheet_parts.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/team/oncall_modals.h"
#include "app/features/team/oncall_time.h"

#include <QApplication>
#include <QVBoxLayout>

namespace vo::oncall_sheets {

LiveSheet::LiveSheet(const QString &key, QWidget *parent, Build build)
    : ThemedWidget(parent), m_build(std::move(build))
{
    setObjectName(key);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Comes last because rebuild needs the layout and the object name. The callback therefore runs
    // before the constructor returns, and must reach the sheet through its argument rather than a
    // pointer the caller is still assigning.
    rebuild();
}

void LiveSheet::rebuild()
{
    // The part that had the focus (a choice just picked) has it again in the
    // sheet drawn anew, so the keyboard goes on from where it was.
    QString focused;
    // Read before the old body is hidden, since hiding a focused widget moves the focus away. Only
    // the object name is kept, so a part gets its focus back only if each build gives it the same
    // key.
    if (QWidget *f = QApplication::focusWidget(); f && m_body && m_body->isAncestorOf(f))
        focused = f->objectName();
    auto *next = new SolvaneModalBody(this);
    next->setObjectName(objectName() + QStringLiteral("-body"));
    // m_body still points at the old body here, or at null on the first build, so the callback
    // must fill the body it is given and not the one from body().
    m_build(*this, *next);
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        // A handler in the old body may be what called rebuild, so the deletion waits for the
        // event loop; until then the body is hidden and out of the layout.
        m_body->deleteLater();
    }
    m_body = next;
    layout()->addWidget(m_body);
    m_body->show();
    if (!focused.isEmpty())
        if (auto *again = m_body->findChild<QWidget *>(focused); again && isTabStop(again))
            again->setFocus(Qt::OtherFocusReason);
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
}

QSize LiveSheet::sizeHint() const
{
    // The body is null only while the first build runs inside the constructor.
    return m_body ? m_body->sizeHint() : QSize();
}

int LiveSheet::heightForWidth(int width) const
{
    return m_body ? m_body->heightForWidth(width) : 0;
}

SolvaneTextLabel *note(const QString &text, const QString &key, QColor VorantisColors::*color)
{
    return new SolvaneTextLabel(text, key, &VorantisTypography::bodySmall, color);
}

SolvaneSettingRow *row(const QString &label, const QString &key, SolvaneRowKind kind)
{
    auto *r = new SolvaneSettingRow(label);
    r->setObjectName(key);
    r->setKind(kind);
    return r;
}

QWidget *card(const QString &title, const QList<QWidget *> &rows, const QString &footer, const QString &key)
{
    auto *c = new SolvaneSettingCard(title);
    if (!key.isEmpty())
        c->setObjectName(key);
    c->addRows(rows);
    // The returned widget varies: the bare card without a footer, otherwise a holder around both.
    // The key stays on the card either way, so "x" gives "x", "x-holder" and "x-footer".
    if (footer.isEmpty())
        return c;
    auto *holder = new QWidget();
    if (!key.isEmpty())
        holder->setObjectName(key + QStringLiteral("-holder"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(voSpacing(c).sm));
    column->addWidget(c);
    column->addWidget(note(footer, key.isEmpty() ? QString() : key + QStringLiteral("-footer")));
    return holder;
}

QWidget *choiceCard(const QString &title, const QList<QWidget *> &rows, const QString &footer, const QString &key)
{
    QWidget *c = card(title, rows, footer, key);
    moveFocusWithArrows(c);
    return c;
}

int gap(const QWidget *w)
{
    return int(voSpacing(w).lg);
}

SolvaneButton *sheetButton(const QString &label, const QString &key, bool primary,
                           std::function<void()> onPressed)
{
    auto *b = new SolvaneButton(label);
    b->setObjectName(key);
    b->setVariant(primary ? SolvaneButtonVariant::primary : SolvaneButtonVariant::secondary);
    b->setOnPressed(std::move(onPressed));
    return b;
}

void addCancel(SolvaneModalBody &body, const QString &key)
{
    // The handler holds the body weakly, so a press after it is gone does nothing.
    QPointer<SolvaneModalBody> at(&body);
    body.addAction(sheetButton(QStringLiteral("Cancel"), key + QStringLiteral("-cancel"), false, [at] {
        if (at)
            closeModal(at);
    }));
}

QCoro::Task<std::optional<LocalPick>> pickLocal(QWidget *context, QString help, QDateTime current,
                                                QDateTime now, qint64 daysAhead)
{
    const QTimeZone zone = SolvaneFormats::localZone();
    // The widget may be destroyed while the date picker is open, so it is watched and checked
    // before it carries the time picker. Nothing touches it after that.
    const QPointer<QWidget> caller(context);
    // The range is counted in spans of 86,400 seconds from now, one back and daysAhead forward,
    // and then read as local dates.
    QDateTime first = now.addSecs(-86'400).toTimeZone(zone);
    QDateTime initial = current.toTimeZone(zone);
    QDateTime last = now.addSecs(daysAhead * 86'400).toTimeZone(zone);
    QString dateHelp = help;
    const std::optional<QDate> day = co_await showSolvaneDatePicker(
        context, std::move(first), std::move(dateHelp), std::move(initial), std::move(last));
    if (!day || !caller)
        co_return std::nullopt;
    const QTime at = current.toTimeZone(zone).time();
    QString timeHelp = help;
    const std::optional<QTime> time =
        co_await showSolvaneTimePicker(caller.data(), std::move(timeHelp), QTime(at.hour(), at.minute()));
    if (!time)
        co_return std::nullopt;
    // Seconds are dropped, and the instant and its note are worked out from the same day, time and
    // zone so that they agree.
    const QTime wall(time->hour(), time->minute());
    co_return LocalPick{OnCallSheetRules::localInstant(*day, wall, zone),
                        OnCallSheetRules::skippedTimeNote(*day, wall, zone)};
}

} // namespace vo::oncall_sheets

#include "moc_oncall_sheet_parts.cpp"
