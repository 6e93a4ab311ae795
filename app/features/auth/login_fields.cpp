#include "app/features/auth/login_fields.h"

#include "app/design_system/icons/icon_font.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kViewGlyph = 0xE0BA;
constexpr char16_t kHideGlyph = 0xE0BB;

QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

QIcon glyphIcon(char16_t glyph, const QColor &color, double px)
{
    const int side = int(px);
    QPixmap pm(QSize{side, side} * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    icons::paintIcon(p, QRectF(0, 0, px, px), glyph, px, color);
    p.end();
    return QIcon(pm);
}

QString editStyle(const QWidget *w, bool error)
{
    const auto &c = voColors(w);
    const auto &e = voElevation(w);
    const auto &s = voSpacing(w);
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: %3px solid %4; border-radius: %5px;"
                          " padding: 0 %6px; min-height: %7px; selection-background-color: %8;"
                          " selection-color: %9; lineedit-password-character: 8226; }"
                          " QLineEdit:focus { border-color: %10; }"
                          " QLineEdit:disabled { color: %11; }")
        .arg(css(c.surface), css(c.textPrimary))
        .arg(e.borderWidth)
        .arg(css(error ? c.alarm : c.border))
        .arg(e.radiusControl)
        .arg(s.md)
        .arg(s.minTapTarget)
        .arg(css(c.accent), css(c.onAccent), css(error ? c.alarm : c.accent), css(c.textTertiary));
}

} // namespace

// --- RevealPasswordField ----------------------------------------------------

RevealPasswordField::RevealPasswordField(QWidget *parent)
    : Themed<QLineEdit>(parent), m_toggle(new QAction(this))
{
    m_toggle->setObjectName(QStringLiteral("solvane-reveal-password-toggle"));
    addAction(m_toggle, QLineEdit::TrailingPosition);
    connect(m_toggle, &QAction::triggered, this, [this] { setObscure(!m_obscure); });
    // The visible-password keyboard: no completion, no prediction, no capitals.
    setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                        Qt::ImhHiddenText);
    setEchoMode(QLineEdit::Password);
    syncToggle();
}

void RevealPasswordField::setObscure(bool obscure)
{
    if (m_obscure == obscure)
        return;
    m_obscure = obscure;
    setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    syncToggle();
    emit obscureChanged(obscure);
}

void RevealPasswordField::syncToggle()
{
    m_toggle->setToolTip(m_obscure ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    m_toggle->setText(m_toggle->toolTip());
    m_toggle->setIcon(glyphIcon(m_obscure ? kViewGlyph : kHideGlyph, colors().textSecondary, 18));
    m_toggle->setEnabled(isEnabled());
}

void RevealPasswordField::appearanceChanged()
{
    syncToggle();
    Themed<QLineEdit>::appearanceChanged();
}

void RevealPasswordField::changeEvent(QEvent *event)
{
    Themed<QLineEdit>::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        m_toggle->setEnabled(isEnabled());
}

QMenu *RevealPasswordField::buildContextMenu()
{
    // Our own menu rather than the standard one, so that its entries are
    // known by name: copy, cut and select-all are left out while hidden.
    auto *menu = new QMenu(this);
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    auto add = [&](const char *name, const QString &label, const QKeySequence &keys, bool enabled,
                   auto slot) {
        QAction *a = menu->addAction(label, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        a->setEnabled(enabled);
        return a;
    };
    add("edit-undo", tr("&Undo"), QKeySequence::Undo, editable && isUndoAvailable(), &QLineEdit::undo);
    add("edit-redo", tr("&Redo"), QKeySequence::Redo, editable && isRedoAvailable(), &QLineEdit::redo);
    menu->addSeparator();
    if (!m_obscure)
        add("edit-cut", tr("Cu&t"), QKeySequence::Cut, editable && selected, &QLineEdit::cut);
    if (!m_obscure)
        add("edit-copy", tr("&Copy"), QKeySequence::Copy, selected, &QLineEdit::copy);
    add("edit-paste", tr("&Paste"), QKeySequence::Paste, editable, &QLineEdit::paste);
    add("edit-delete", tr("Delete"), QKeySequence(), editable && selected, &QLineEdit::del);
    if (!m_obscure) {
        menu->addSeparator();
        add("select-all", tr("Select All"), QKeySequence::SelectAll, !text().isEmpty(),
            &QLineEdit::selectAll);
    }
    return menu;
}

void RevealPasswordField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- LoginText --------------------------------------------------------------

LoginText::LoginText(const QString &key, LoginTone tone, Style style, QWidget *parent)
    : Themed<QLabel>(parent), m_tone(tone), m_style(style)
{
    setObjectName(key);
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
    m_hint->hide();
    m_error->hide();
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

void LoginTextField::setError(const std::optional<QString> &message)
{
    const QString text = message.value_or(QString());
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
    m_edit->setFont(typography().body.font());
    m_edit->setStyleSheet(editStyle(this, !m_error->isHidden()));
}

// --- LoginTextButton --------------------------------------------------------

LoginTextButton::LoginTextButton(const QString &key, const QString &label, QWidget *parent)
    : Themed<QPushButton>(label, parent)
{
    setObjectName(key);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void LoginTextButton::appearanceChanged()
{
    restyle();
    Themed<QPushButton>::appearanceChanged();
}

void LoginTextButton::setMuted(bool muted)
{
    m_muted = muted;
    restyle();
}

void LoginTextButton::restyle()
{
    const auto &c = colors();
    setFont(m_muted ? typography().body.font() : typography().labelStrong.font());
    setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: %3px %4px; }"
                       " QPushButton:hover { text-decoration: underline; }"
                       " QPushButton:focus { text-decoration: underline; }"
                       " QPushButton:disabled { color: %2; }")
            .arg(css(m_muted ? c.textSecondary : c.accent), css(c.textTertiary))
            .arg(spacing().xs + spacing().xs / 2)
            .arg(spacing().xs));
}

} // namespace vo

#include "moc_login_fields.cpp"
