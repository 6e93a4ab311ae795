#pragma once

// The small controls of the sign-in screens: a labelled text field with its
// hint and error lines, the masked password input with its show/hide toggle,
// a plain text button, and a text line in one of the screen's tones.

#include "app/design_system/theme/themed_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <optional>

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

enum class LoginTone { primary, secondary, error };

// A wrapped line of plain text in one tone and style.
class LoginText : public Themed<QLabel> {
    Q_OBJECT
public:
    enum class Style { body, bodySmall, title, caption };
    LoginText(const QString &key, LoginTone tone, Style style = Style::body, QWidget *parent = nullptr);
    void setTone(LoginTone tone);

protected:
    void appearanceChanged() override;

private:
    void restyle();
    LoginTone m_tone;
    Style m_style;
};

// A field with its label above, an optional hint line and the error line under it.
// It shows what it is given; the checks belong to the screen's state.
class LoginTextField final : public ThemedWidget {
    Q_OBJECT
public:
    // `edit` (optional) is the input to use; the field takes it over.
    LoginTextField(const QString &key, const QString &label, QLineEdit *edit = nullptr,
                   QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    // Replaces the text only when it differs, so typing keeps its cursor.
    void setText(const QString &text);
    void setHint(const QString &hint);
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }
    void setFieldEnabled(bool enabled);

    // The message under the field; none hides the line.
    void setError(const std::optional<QString> &message);
    QString errorText() const;

protected:
    void appearanceChanged() override;

private:
    void restyle();

    QLabel *m_label;
    QLineEdit *m_edit;
    LoginText *m_hint;
    LoginText *m_error;
    std::function<void()> m_onSubmit;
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
