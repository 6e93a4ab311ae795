#pragma once

// The small controls of the sign-in screens: the masked password input with
// its show/hide toggle and a plain text button. The labelled field and the
// toned text line they sit with come from the design system.

#include "app/design_system/components/controls/login_text_field.h"
#include "app/design_system/theme/themed_widget.h"

#include <QLineEdit>
#include <QPushButton>

class QMenu;

namespace vo {

// A password input whose text is hidden by its own flag, not by the form: one
// "•" per UTF-16 code unit while hidden, and no copy, cut or select-all then.
class RevealPasswordField final : public Themed<QLineEdit> {
    Q_OBJECT
public:
    explicit RevealPasswordField(QWidget *parent = nullptr);

    bool obscure() const { return m_obscure; }
    // Setting the current value does nothing; a change is signalled.
    void setObscure(bool obscure);
    QAction *toggleAction() const { return m_toggle; }

    // The context menu as it would open now (the caller owns it).
    QMenu *buildContextMenu();

signals:
    void obscureChanged(bool obscure);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void appearanceChanged() override;

private:
    void syncToggle();

    bool m_obscure = true;
    QAction *m_toggle;
};

// A borderless button showing its label in the accent colour.
class LoginTextButton final : public Themed<QPushButton> {
    Q_OBJECT
public:
    LoginTextButton(const QString &key, const QString &label, QWidget *parent = nullptr);
    // Muted: the body style in the secondary text colour.
    void setMuted(bool muted);

protected:
    void appearanceChanged() override;

private:
    void restyle();
    bool m_muted = false;
};

} // namespace vo
