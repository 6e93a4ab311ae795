#pragma once

// The parts of a code form, placed in a modal body under its owner's title and
// lead: the code field, the lines under it (cool-down, notice, error) and the
// three actions. It draws a CodeEntryState and passes on what the user did;
// how it looks in each place is a CodeEntryLook.

#include "app/design_system/theme/theme_access.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QWidget;

namespace vo {

class SolvaneModalBody;
struct CodeEntryState;

struct CodeEntryLook {
    // The sign-in field (a login text field) or the settings field.
    enum class Field { login, settings };
    Field field = Field::settings;
    TextStyle VorantisTypography::*input = nullptr;
    TextStyle VorantisTypography::*line = nullptr;
    QColor VorantisColors::*errorColor = nullptr;
    // The error line above the notice line rather than last.
    bool errorAboveNotice = false;
    bool largeCheck = false;
    // Only the button whose call runs spins; otherwise the check spins for either.
    bool eachButtonSpins = false;
    // Component keys of the parts.
    QString fieldKey, cooldownKey, noticeKey, errorKey, cancelKey, resendKey, checkKey;

    // A code asked for by a second factor or a mobile-number check.
    static CodeEntryLook secondFactor();
    // A code that verifies a contact method.
    static CodeEntryLook contactMethod();
};

class CodeEntryForm final : public QObject {
public:
    // Adds its parts to `body`, which owns it.
    CodeEntryForm(SolvaneModalBody *body, CodeEntryLook look, int length, const QString &cancelLabel);
    ~CodeEntryForm() override;

    // Called with what was typed, on the check or the field's return.
    std::function<void(const QString &typed)> onSubmit;
    std::function<void()> onResend;
    // Never while a call runs. The owner may delete the body from it.
    std::function<void()> onCancel;

    void show(const CodeEntryState &state);
    // Whether asking for a new code is the emphasised action rather than the check.
    void setNewCodeFirst(bool first);

    QLineEdit *edit() const;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace vo
