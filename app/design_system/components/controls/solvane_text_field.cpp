/*
 * Stacks a label, a framed line edit with an optional prefix, a hint and an error message, and
 * colours them from the theme. restyle() reads the theme, the focus and whether the error line is
 * hidden, so code that changes one of these calls it afterwards. An event filter on the input sees
 * focus changes and the submit keys before the input does. The error line's own hidden flag is the
 * error state; no separate copy is kept.
 */
#include "app/design_system/components/controls/solvane_text_field.h"

#include "app/design_system/components/controls/solvane_text_label.h"
#include "lib/async/microtask.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vo {

namespace {

// Keeps the alpha, which a plain name would drop: half-transparent black gives #80000000, a form
// Qt style sheets read.
QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

SolvaneTextField::SolvaneTextField(const QString &key, const QString &label, QWidget *parent)
    : ThemedWidget(parent), m_label(new QLabel(label, this)), m_frame(new QWidget(this)),
      m_prefix(new QLabel(m_frame)), m_edit(new QLineEdit(m_frame)),
      m_hint(new SolvaneTextLabel({}, key + QStringLiteral("-hint"), &VorantisTypography::caption,
                                  &VorantisColors::textSecondary, this)),
      m_error(new SolvaneTextLabel({}, key + QStringLiteral("-error"), &VorantisTypography::caption,
                                   &VorantisColors::alarmText, this))
{
    setObjectName(key + QStringLiteral("-field"));
    m_frame->setObjectName(key + QStringLiteral("-frame"));
    m_frame->setAttribute(Qt::WA_StyledBackground);
    m_edit->setObjectName(key);
    m_edit->setAccessibleName(label);
    m_edit->setFrame(false);
    m_edit->installEventFilter(this);
    m_prefix->setObjectName(key + QStringLiteral("-prefix"));
    m_prefix->setTextFormat(Qt::PlainText);
    m_prefix->hide();
    m_label->setTextFormat(Qt::PlainText);
    m_label->setBuddy(m_edit);

    auto *inside = new QHBoxLayout(m_frame);
    inside->setContentsMargins(int(spacing().md), 0, int(spacing().md), 0);
    inside->setSpacing(int(spacing().xs));
    inside->addWidget(m_prefix);
    inside->addWidget(m_edit, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing().xs));
    layout->addWidget(m_label);
    layout->addWidget(m_frame);
    layout->addWidget(m_hint);
    layout->addWidget(m_error);
    m_hint->hide();
    // Hidden before restyle(), which would otherwise take the empty error line for an error and
    // colour the edge.
    m_error->hide();
    restyle();
}

// Setting equal text again would still move the cursor to the end and clear the selection and the
// undo history, which hurts an owner that echoes each edit back.
void SolvaneTextField::setText(const QString &text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void SolvaneTextField::setPlaceholder(const QString &placeholder)
{
    m_edit->setPlaceholderText(placeholder);
}

void SolvaneTextField::setPrefix(const QString &prefix)
{
    m_prefix->setText(prefix);
    m_prefix->setVisible(!prefix.isEmpty());
}

// isHidden() tells whether the prefix itself was hidden; isVisible() would also be false while the
// field's window is not shown.
QString SolvaneTextField::prefix() const
{
    return m_prefix->isHidden() ? QString() : m_prefix->text();
}

void SolvaneTextField::setHint(const QString &hint, int maxLines)
{
    m_hint->setText(hint);
    // Caps the height so that a longer hint is cut off: with a line spacing of 16, 3 lines give 50
    // pixels. A maxLines below 1 counts as 1.
    m_hint->setMaximumHeight(m_hint->fontMetrics().lineSpacing() * std::max(1, maxLines) + 2);
    m_hint->setVisible(!hint.isEmpty());
}

// An empty message still counts as an error: the line shows and the edge takes the alarm colour.
// Only std::nullopt clears it. Repeating the current state returns before the restyling.
void SolvaneTextField::setError(const std::optional<QString> &message)
{
    const QString text = message.value_or(QString());
    if (m_error->isHidden() == !message.has_value() && m_error->text() == text)
        return;
    m_error->setText(text);
    m_error->setVisible(message.has_value());
    restyle();
}

QString SolvaneTextField::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void SolvaneTextField::setInputStyle(TextStyle VorantisTypography::*style)
{
    m_inputStyle = style;
    restyle();
}

void SolvaneTextField::appearanceChanged()
{
    restyle();
    ThemedWidget::appearanceChanged();
}

void SolvaneTextField::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // The flag is set before the microtask runs, so hiding and showing the field again queues no
    // second focus change.
    if (m_focusOnShow && !m_focused) {
        m_focused = true;
        // Once the turn is over: a modal that is opening gives the focus to
        // its first control as it appears, after its content was shown.
        async::microtask([edit = QPointer<QLineEdit>(m_edit)] {
            if (edit && edit->isVisible())
                edit->setFocus(Qt::OtherFocusReason);
        });
    }
}

bool SolvaneTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            restyle(); // the frame shows where the focus is
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // A copy: the form may close, and so delete this field, from it.
                const std::function<void()> onSubmit = m_onSubmit;
                if (onSubmit && m_edit->isEnabled())
                    onSubmit();
                // The key stops here even without a handler, so the line edit does not act on it.
                // The handler may have deleted this field, so no member is touched after the call,
                // and Qt needs true when the watched object is gone.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void SolvaneTextField::restyle()
{
    // Built before it is placed under a theme: styled once it arrives.
    if (!themeOf(this))
        return;
    const VorantisColors &c = colors();
    const VorantisElevation &e = elevation();
    const bool error = !m_error->isHidden();
    // An error outranks the focus, so a focused field with an error keeps the alarm edge.
    const QColor edge = error ? c.alarm : m_edit->hasFocus() ? c.accent : c.border;
    // The name selector keeps the border off the prefix and the input, to which a rule without a
    // selector would also apply.
    m_frame->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: %3px solid %4; border-radius: %5px; }")
            .arg(m_frame->objectName(), css(c.surface))
            .arg(e.borderWidth)
            .arg(css(edge))
            .arg(e.radiusControl));
    m_frame->setMinimumHeight(int(spacing().minTapTarget));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none;"
                                         " selection-background-color: %2; selection-color: %3; }"
                                         " QLineEdit:disabled { color: %4; }")
                              .arg(css(c.textPrimary), css(c.accent), css(c.onAccent), css(c.textTertiary)));
    m_edit->setFont((typography().*m_inputStyle).font());
    m_prefix->setFont((typography().*m_inputStyle).font());
    QPalette prefix = m_prefix->palette();
    prefix.setColor(QPalette::WindowText, c.textSecondary);
    m_prefix->setPalette(prefix);
    QPalette label = m_label->palette();
    label.setColor(QPalette::WindowText, c.textSecondary);
    m_label->setPalette(label);
    m_label->setFont(typography().label.font());
}

} // namespace vo

#include "moc_solvane_text_field.cpp"
