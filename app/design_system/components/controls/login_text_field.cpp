/*
 * Builds a form field from a label, a line edit and two caption lines, and keeps their colours and
 * fonts in step with the theme. A change of tone, input style, error or appearance ends in a
 * restyle that reads the current tokens again. Whether the error line is hidden is itself the
 * error flag: setError changes it first, and restyle then reads it to choose the border colour.
 */
#include "app/design_system/components/controls/login_text_field.h"

#include <QVBoxLayout>

namespace vo {

namespace {

QString loginCss(const QColor &c)
{
    // HexArgb keeps the alpha that the plain name() would drop.
    return c.name(QColor::HexArgb);
}

// With an error the focused border takes the alarm colour too, so moving into the field does not
// hide the error.
QString editStyle(const QWidget *w, bool error)
{
    const auto &c = voColors(w);
    const auto &e = voElevation(w);
    const auto &s = voSpacing(w);
    // Each arg call fills the lowest-numbered markers still left, so the calls must stay in marker
    // order: the surface is %1, the border width %3, the text colour of a disabled input %11.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: %3px solid %4; border-radius: %5px;"
                          " padding: 0 %6px; min-height: %7px; selection-background-color: %8;"
                          " selection-color: %9; lineedit-password-character: 8226; }"
                          " QLineEdit:focus { border-color: %10; }"
                          " QLineEdit:disabled { color: %11; }")
        .arg(loginCss(c.surface), loginCss(c.textPrimary))
        .arg(e.borderWidth)
        .arg(loginCss(error ? c.alarm : c.border))
        .arg(e.radiusControl)
        .arg(s.md)
        .arg(s.minTapTarget)
        .arg(loginCss(c.accent), loginCss(c.onAccent), loginCss(error ? c.alarm : c.accent),
             loginCss(c.textTertiary));
}

} // namespace

// --- LoginText --------------------------------------------------------------

LoginText::LoginText(const QString &key, LoginTone tone, Style style, QWidget *parent)
    : Themed<QLabel>(parent), m_tone(tone), m_style(style)
{
    setObjectName(key);
    // Plain text, so that a message with characters such as < shows as typed instead of being read
    // as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    restyle();
}

void LoginText::setTone(LoginTone tone)
{
    m_tone = tone;
    restyle();
}

void LoginText::appearanceChanged()
{
    restyle();
    Themed<QLabel>::appearanceChanged();
}

void LoginText::restyle()
{
    const auto &c = colors();
    const auto &t = typography();
    const QColor color = m_tone == LoginTone::error       ? c.alarmText
                         : m_tone == LoginTone::secondary ? c.textSecondary
                                                          : c.textPrimary;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    switch (m_style) {
    case Style::body:
        setFont(t.body.font());
        break;
    case Style::bodySmall:
        setFont(t.bodySmall.font());
        break;
    case Style::title:
        setFont(t.title.font());
        break;
    case Style::caption:
        setFont(t.caption.font());
        break;
    }
}

// --- LoginTextField ---------------------------------------------------------

LoginTextField::LoginTextField(const QString &key, const QString &label, QLineEdit *edit, QWidget *parent)
    : ThemedWidget(parent), m_label(new QLabel(label, this)), m_edit(edit ? edit : new QLineEdit(this)),
      m_hint(new LoginText(key + QStringLiteral("-hint"), LoginTone::secondary, LoginText::Style::caption,
                           this)),
      m_error(
          new LoginText(key + QStringLiteral("-error"), LoginTone::error, LoginText::Style::caption, this))
{
    setObjectName(key + QStringLiteral("-field"));
    // An edit passed in may have another parent or none; this hands its ownership to the field.
    m_edit->setParent(this);
    m_edit->setObjectName(key);
    m_edit->setAccessibleName(label);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setBuddy(m_edit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing().xs));
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_hint);
    layout->addWidget(m_error);
    // Hidden by a call, as children never hidden that way would show along with the field.
    m_hint->hide();
    m_error->hide();
    // The callback is looked up at each press, so it may be set or replaced after construction.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit && m_edit->isEnabled())
            m_onSubmit();
    });
    restyle();
}

void LoginTextField::setText(const QString &text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void LoginTextField::setHint(const QString &hint)
{
    m_hint->setText(hint);
    m_hint->setMaximumHeight(m_hint->fontMetrics().lineSpacing() * 2 + 2); // at most two lines
    m_hint->setVisible(!hint.isEmpty());
}

void LoginTextField::setFieldEnabled(bool enabled)
{
    m_edit->setEnabled(enabled);
}

void LoginTextField::setInputStyle(TextStyle VorantisTypography::*style)
{
    // This points to a member of the typography and is no font itself: restyle applies it to the
    // typography in force then.
    m_inputStyle = style;
    restyle();
}

void LoginTextField::setError(const std::optional<QString> &message)
{
    const QString text = message.value_or(QString());
    // isHidden tells the line's own state even while the window is not shown, when isVisible would
    // be false. A second call without a message returns here and spares a new style sheet; a
    // message that is present but empty still shows the line and turns the border to the alarm
    // colour.
    if (m_error->isHidden() == !message.has_value() && m_error->text() == text)
        return;
    m_error->setText(text);
    m_error->setVisible(message.has_value());
    restyle();
}

QString LoginTextField::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void LoginTextField::appearanceChanged()
{
    restyle();
    ThemedWidget::appearanceChanged();
}

void LoginTextField::restyle()
{
    const auto &c = colors();
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, c.textSecondary);
    m_label->setPalette(p);
    m_label->setFont(typography().label.font());
    m_edit->setFont((typography().*m_inputStyle).font());
    m_edit->setStyleSheet(editStyle(this, !m_error->isHidden()));
}

} // namespace vo

#include "moc_login_text_field.cpp"
