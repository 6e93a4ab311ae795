#pragma once

// A labelled text field for forms in sheets: the label above, the input with
// an optional fixed prefix inside its frame (a country code), a hint line and
// the error line under it. The field shows what it is given; checking the
// input belongs to the form that holds it.

#include "app/design_system/theme/themed_widget.h"

#include <QLineEdit>

#include <functional>
#include <optional>

class QLabel;

namespace vo {

class SolvaneTextLabel;

class SolvaneTextField final : public ThemedWidget {
    Q_OBJECT
public:
    // The input carries `key` as its name, the whole field `key` + "-field",
    // the prefix, hint and error lines `key` + "-prefix", "-hint" and "-error".
    SolvaneTextField(const QString &key, const QString &label, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString &text);
    void setPlaceholder(const QString &placeholder);
    // Shown before the input and never part of its text; empty hides it.
    void setPrefix(const QString &prefix);
    QString prefix() const;
    // Up to `maxLines` lines under the input; empty hides it.
    void setHint(const QString &hint, int maxLines = 3);
    // The message under the field; none hides the line.
    void setError(const std::optional<QString> &message);
    QString errorText() const;
    // Called when the keyboard's submit key is pressed in the input; none: the key does nothing.
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }
    // The input's text style (`body` unless set).
    void setInputStyle(TextStyle VorantisTypography::*style);
    // The input takes the keyboard focus the first time the field is shown.
    void setFocusOnShow(bool focus) { m_focusOnShow = focus; }

protected:
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();

    QLabel *m_label;
    QWidget *m_frame;
    QLabel *m_prefix;
    QLineEdit *m_edit;
    SolvaneTextLabel *m_hint;
    SolvaneTextLabel *m_error;
    std::function<void()> m_onSubmit;
    TextStyle VorantisTypography::*m_inputStyle = &VorantisTypography::body;
    bool m_focusOnShow = false;
    bool m_focused = false;
};

} // namespace vo
