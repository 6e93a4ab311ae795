/*
 * Builds the password input and the text button of the sign-in screens. In the password field one
 * flag, m_obscure, drives the echo mode, the toggle's look and the context menu's entries, and
 * setObscure is the one place that changes it after construction. Both controls bake theme colours
 * into icons or style sheets, so they redraw them whenever the appearance changes.
 */
#include "app/features/auth/login_fields.h"

#include "app/design_system/components/paint/capture_privacy.h"
#include "app/design_system/icons/icon_font.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace vo {

namespace {

constexpr char16_t kViewGlyph = 0xE0BA;
constexpr char16_t kHideGlyph = 0xE0BB;

// HexArgb puts alpha first, the order Qt style sheets read: opaque red becomes #ffff0000.
QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// Draws at twice the logical size for sharp edges on dense screens: px 18 gives a 36 by 36 pixmap
// with ratio 2, and the painter still works in 18 by 18 coordinates.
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

} // namespace

// --- RevealPasswordField ----------------------------------------------------

RevealPasswordField::RevealPasswordField(QWidget *parent)
    : Themed<QLineEdit>(parent), m_toggle(new QAction(this))
{
    m_toggle->setObjectName(QStringLiteral("solvane-reveal-password-toggle"));
    // A password is never in a picture of the window, shown or not.
    markCaptureSensitive(this);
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
    // The early return keeps obscureChanged for real changes, so a listener that sets the same
    // value back causes no loop.
    if (m_obscure == obscure)
        return;
    // The flag goes first because syncToggle reads it, and the signal goes last so that listeners
    // see the field fully switched.
    m_obscure = obscure;
    setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    syncToggle();
    emit obscureChanged(obscure);
}

// The toggle names what a click will do, not the current state: a hidden password shows "Show
// password" with the view glyph. The icon is a pixmap in a fixed colour, so a theme change has to
// come through here again.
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
    // The action has its own enabled flag, which must be brought in line when the field's changes.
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
    // Each entry calls a QLineEdit slot on this field and gets a fixed object name, which stays
    // the same when its label is translated.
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
    // Copy needs only a selection, so it stays usable in a read-only field, while cut also needs
    // the field to be editable.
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
    // popup() returns at once, so the menu cannot be deleted here; it deletes itself on closing,
    // or each right-click would leave another child on the field.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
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

// Writes the current theme's values into the font and style sheet as plain text, so it must run
// again after a theme or muted change.
void LoginTextButton::restyle()
{
    const auto &c = colors();
    setFont(m_muted ? typography().body.font() : typography().labelStrong.font());
    // The two-argument arg() fills %1 and %2 together, then the single ones fill %3 and %4 in
    // turn. With xs at 4 the padding is 6px above and below and 4px at the sides.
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
