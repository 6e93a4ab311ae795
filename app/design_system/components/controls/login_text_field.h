#pragma once

// A labelled text field with its optional hint line and error line under it,
// and the wrapped text line in one tone that those lines are made of. The
// field shows what it is given; checking the input is its screen's business.

#include "app/design_system/theme/themed_widget.h"

#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <optional>

namespace vo {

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
    // `edit` (optional) is the input to use; the field takes it over. The input
    // carries `key` as its name, the whole field `key` + "-field".
    LoginTextField(const QString &key, const QString &label, QLineEdit *edit = nullptr,
                   QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    // Replaces the text only when it differs, so typing keeps its cursor.
    void setText(const QString &text);
    void setHint(const QString &hint);
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }
    void setFieldEnabled(bool enabled);
    // The input's text style (`body` unless set), kept across appearance changes.
    void setInputStyle(TextStyle VorantisTypography::*style);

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
    TextStyle VorantisTypography::*m_inputStyle = &VorantisTypography::body;
};

} // namespace vo
