/*
 * Turns free-typed text into a time of day and wraps a text field that edits one. The text itself
 * is the state: the current time is parsed from it again whenever it is needed, and setting a time
 * writes formatted text back. Stepping with the arrow and page keys goes through that same round
 * trip, while submitting goes through the check that shows or clears the error.
 */
#include "app/design_system/components/controls/solvane_time_field.h"

#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/formats/solvane_formats.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vo {

std::optional<QTime> parseTypedTime(const QString &text)
{
    QString digits = text.trimmed().toLower();
    digits.remove(u' ');
    std::optional<bool> pm;
    // The suffix comes off first, so what remains should be digits and at most one separator: "130
    // pm" becomes "130" with pm set.
    for (const char *suffix : {"a.m.", "p.m.", "am", "pm", "a", "p"}) {
        const QString sfx = QString::fromLatin1(suffix);
        if (digits.endsWith(sfx)) {
            pm = sfx.startsWith(u'p');
            digits.chop(sfx.size());
            break;
        }
    }
    // Five characters is the longest form, as in "13:30"; five bare digits get past this but fail
    // below on a three-digit hour.
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    qsizetype sep = -1;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const QChar c = digits[i];
        if (c.isDigit())
            continue;
        if ((c != u':' && c != u'.') || sep >= 0)
            return std::nullopt;
        sep = i;
    }
    QString h = digits, m;
    if (sep >= 0) {
        h = digits.left(sep);
        m = digits.mid(sep + 1);
        if (m.size() != 2)
            return std::nullopt;
    } else if (digits.size() > 2) {
        // Without a separator the last two digits are the minutes: "130" gives 1 and 30, while
        // "13" stays a whole hour.
        h = digits.left(digits.size() - 2);
        m = digits.right(2);
    }
    if (h.isEmpty() || h.size() > 2)
        return std::nullopt;
    int hour = h.toInt();
    const int minute = m.isEmpty() ? 0 : m.toInt();
    if (minute > 59)
        return std::nullopt;
    if (pm) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 counts as 0 before the half day is added: 12 am is 0, 12 pm is 12, 1 pm is 13.
        hour = hour % 12 + (*pm ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    return QTime(hour, minute);
}

SolvaneTimeField::SolvaneTimeField(const QString &key, const QString &label, const QTime &initial, QWidget *parent)
    : ThemedWidget(parent), m_field(new SolvaneTextField(key, label, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    m_field->setPlaceholder(QStringLiteral("e.g. 9:30 AM"));
    m_field->setHint(QStringLiteral("Up and Down change it by a minute, Page Up and Page Down by an hour."));
    setTime(initial.isValid() ? initial : QTime(0, 0));
    m_field->edit()->installEventFilter(this);
    // textEdited fires for the user's edits only. Typing can clear an error but doesn't raise one;
    // that waits for check().
    connect(m_field->edit(), &QLineEdit::textEdited, this, [this] {
        if (parseTypedTime(m_field->text()))
            m_field->setError(std::nullopt);
    });
    m_field->setOnSubmit([this] {
        if (const std::optional<QTime> t = check(); t && m_onSubmit)
            m_onSubmit(*t);
    });
    setFocusProxy(m_field->edit());
}

std::optional<QTime> SolvaneTimeField::time() const
{
    return parseTypedTime(m_field->text());
}

void SolvaneTimeField::setTime(const QTime &time)
{
    // Seconds are dropped, since the field edits whole minutes.
    m_field->setText(SolvaneFormats::wallClockFields(QTime(time.hour(), time.minute())));
    m_field->setError(std::nullopt);
}

std::optional<QTime> SolvaneTimeField::check()
{
    const std::optional<QTime> t = time();
    m_field->setError(t ? std::nullopt
                        : std::optional<QString>(QStringLiteral("Enter a time like 9:30 AM or 21:30")));
    return t;
}

bool SolvaneTimeField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->edit() && event->type() == QEvent::FocusIn) {
        // What is typed replaces the time shown, as in any time field.
        m_field->edit()->selectAll();
    }
    if (watched == m_field->edit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        int step = 0;
        if (key == Qt::Key_Up)
            step = 60;
        else if (key == Qt::Key_Down)
            step = -60;
        else if (key == Qt::Key_PageUp)
            step = 3600;
        else if (key == Qt::Key_PageDown)
            step = -3600;
        if (step != 0) {
            // From the time typed, or from the last one shown when the text is no time.
            const QTime from = time().value_or(QTime(0, 0));
            // addSecs wraps at midnight: Up from 23:59 gives 00:00, and Page Down from 00:30 gives
            // 23:30.
            setTime(from.addSecs(step));
            // Consumed, so the line edit doesn't act on the key as well.
            return true;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

} // namespace vo

#include "moc_solvane_time_field.cpp"
