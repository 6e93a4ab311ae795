#pragma once

// A time of day typed as people write it, in the theme's text field: "1:30
// AM", "1:30am", "13:30", "130 pm", "9". Up and Down step a minute, Page Up
// and Page Down an hour; a text that is no time says so under the field.

#include "app/design_system/theme/themed_widget.h"

#include <QTime>

#include <functional>
#include <optional>

namespace vo {

class SolvaneTextField;

// The time the text stands for, read as typed: with "am" or "pm" (or "a",
// "p") the hour is 1 to 12, without it 0 to 23; the minutes follow a colon or
// a dot, or are the last two digits of three or four. None for anything else.
std::optional<QTime> parseTypedTime(const QString &text);

class SolvaneTimeField final : public ThemedWidget {
    Q_OBJECT
public:
    // The input carries `key` as its name (see SolvaneTextField).
    SolvaneTimeField(const QString &key, const QString &label, const QTime &initial, QWidget *parent = nullptr);

    // The time typed; none while the text is no time.
    std::optional<QTime> time() const;
    void setTime(const QTime &time);
    SolvaneTextField *field() const { return m_field; }
    // Enter in the input, with the time typed (the error shows instead when there is none).
    void setOnSubmit(std::function<void(QTime)> onSubmit) { m_onSubmit = std::move(onSubmit); }
    // Shows the error when the text is no time; returns the time when it is one.
    std::optional<QTime> check();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SolvaneTextField *m_field;
    std::function<void(QTime)> m_onSubmit;
};

} // namespace vo
