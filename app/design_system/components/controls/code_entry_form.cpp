/*
 * Builds the field, message lines and buttons of a code entry inside a modal body and redraws them
 * from a CodeEntryState. The look settles the kind of field, the styles, the keys and the order
 * once, in the constructor; show() then replaces texts, visibility and button handlers for each
 * state it is given. Input leaves through onSubmit, onResend and onCancel, which are read at the
 * moment of use, so the owner may set them after construction. The form holds no CodeEntryFlow:
 * the owner carries state in and input out.
 */
#include "app/design_system/components/controls/code_entry_form.h"

#include "app/design_system/components/controls/code_entry_flow.h"
#include "app/design_system/components/controls/login_text_field.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/capture_privacy.h"

#include <QLineEdit>

namespace vo {

// Styles and colours are pointers to members of the typography and colour tables, so a look holds
// no theme values of its own.
CodeEntryLook CodeEntryLook::secondFactor()
{
    CodeEntryLook look;
    look.field = Field::login;
    look.input = &VorantisTypography::mono;
    look.line = &VorantisTypography::caption;
    look.errorColor = &VorantisColors::warningText;
    look.errorAboveNotice = false;
    look.largeCheck = true;
    // With this off, the check button spins for either call and the resend button does not spin at
    // all.
    look.eachButtonSpins = false;
    look.fieldKey = QStringLiteral("code-entry-field");
    look.cooldownKey = QStringLiteral("code-entry-cooldown");
    look.noticeKey = QStringLiteral("code-entry-notice");
    look.errorKey = QStringLiteral("code-entry-error");
    look.cancelKey = QStringLiteral("code-entry-cancel");
    look.resendKey = QStringLiteral("code-entry-resend");
    look.checkKey = QStringLiteral("code-entry-verify");
    return look;
}

CodeEntryLook CodeEntryLook::contactMethod()
{
    CodeEntryLook look;
    look.field = Field::settings;
    look.input = &VorantisTypography::title;
    look.line = &VorantisTypography::bodySmall;
    look.errorColor = &VorantisColors::alarmText;
    // Decides the order in which the constructor adds the two lines to the body.
    look.errorAboveNotice = true;
    look.largeCheck = false;
    // The button whose call is under way is the one that spins: resend for a new code, check for a
    // check.
    look.eachButtonSpins = true;
    look.fieldKey = QStringLiteral("verify-code");
    look.cooldownKey = QStringLiteral("verify-cooldown");
    look.noticeKey = QStringLiteral("verify-info");
    look.errorKey = QStringLiteral("verify-error");
    look.cancelKey = QStringLiteral("verify-not-now");
    look.resendKey = QStringLiteral("verify-resend");
    look.checkKey = QStringLiteral("verify-check");
    return look;
}

namespace {

// A line under the field, with the gap above it; both shown only with a text.
struct Line {
    QWidget *gap = nullptr;
    SolvaneTextLabel *label = nullptr;

    // Without a text the gap is hidden along with the label, so an unused line takes no room. A
    // text that is present but empty still shows both.
    void set(const std::optional<QString> &text) const
    {
        label->setText(text.value_or(QString()));
        label->setVisible(text.has_value());
        gap->setVisible(text.has_value());
    }
};

} // namespace

struct CodeEntryForm::Parts {
    CodeEntryLook look;
    SolvaneModalBody *body = nullptr;
    QWidget *field = nullptr;
    QLineEdit *edit = nullptr;
    Line cooldown, notice, error;
    SolvaneButton *cancel = nullptr;
    SolvaneButton *resend = nullptr;
    SolvaneButton *check = nullptr;
    // The busy flag of the last state shown, which the cancel handler reads when it is pressed.
    bool busy = false;

    // Reads the spacing from `body` and the text style from `look`, so both must be set before the
    // first call. The line starts without a text; show() gives it one or hides it.
    Line addLine(const QString &key, QColor VorantisColors::*color) const
    {
        Line line;
        line.gap = new QWidget;
        line.gap->setFixedHeight(int(voSpacing(body).xs));
        body->addContent(line.gap);
        line.label = new SolvaneTextLabel(QString(), key, look.line, color);
        body->addContent(line.label);
        return line;
    }
};

// The form is a QObject child of the body and is deleted with it, so the handlers that capture
// `this` rely on the body's lifetime.
CodeEntryForm::CodeEntryForm(SolvaneModalBody *body, CodeEntryLook look, int length, const QString &cancelLabel)
    : QObject(body), d(std::make_unique<Parts>())
{
    // Moved into the parts first because addLine reads it there; from here on the parameter is
    // spent and `l` stands for the look.
    d->look = std::move(look);
    d->body = body;
    const CodeEntryLook &l = d->look;
    body->addGap(int(voSpacing(body).lg));

    // Submitting from the field is not tied to the busy state here; CodeEntryFlow::submit itself
    // turns down a second check while one is running.
    const auto submit = [this] {
        if (onSubmit)
            onSubmit(d->edit->text());
    };
    const QString placeholder = QStringLiteral("%1-digit code").arg(length);
    if (l.field == CodeEntryLook::Field::login) {
        auto *field = new LoginTextField(l.fieldKey, placeholder);
        field->setInputStyle(l.input);
        field->setOnSubmit(submit);
        d->field = field;
        d->edit = field->edit();
    } else {
        auto *field = new SolvaneTextField(l.fieldKey, placeholder);
        field->setInputStyle(l.input);
        field->setFocusOnShow(true);
        field->setOnSubmit(submit);
        d->field = field;
        d->edit = field->edit();
    }
    // The validator keeps only a code's worth of digits, so that a pasted
    // "123 456" arrives whole.
    d->edit->setValidator(new CodeDigitsValidator(length, d->edit));
    // Hints only steer an on-screen keyboard and do not restrict what arrives; that is the
    // validator's part.
    d->edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    markCaptureSensitive(d->field); // a picture of the window leaves the code out
    body->addContent(d->field);

    d->cooldown = d->addLine(l.cooldownKey, &VorantisColors::textSecondary);
    if (l.errorAboveNotice) {
        d->error = d->addLine(l.errorKey, l.errorColor);
        d->notice = d->addLine(l.noticeKey, &VorantisColors::textSecondary);
    } else {
        d->notice = d->addLine(l.noticeKey, &VorantisColors::textSecondary);
        d->error = d->addLine(l.errorKey, l.errorColor);
    }

    // The buttons get no press handler here; they receive theirs from the first show().
    const auto button = [](const QString &label, const QString &key) {
        auto *b = new SolvaneButton(label);
        b->setObjectName(key);
        b->setVariant(SolvaneButtonVariant::secondary);
        return b;
    };
    d->cancel = button(cancelLabel, l.cancelKey);
    d->resend = button(QStringLiteral("Send a new code"), l.resendKey);
    d->check = button(QStringLiteral("Check code"), l.checkKey);
    d->check->setVariant(SolvaneButtonVariant::primary);
    d->check->setLarge(l.largeCheck);
    body->addAction(d->cancel);
    body->addAction(d->resend);
    body->addAction(d->check);
}

CodeEntryForm::~CodeEntryForm() = default;

QLineEdit *CodeEntryForm::edit() const
{
    return d->edit;
}

// Swaps the emphasis so that one of the two buttons is primary and the other secondary. show()
// leaves the variants alone, so the choice lasts until the next call.
void CodeEntryForm::setNewCodeFirst(bool first)
{
    d->resend->setVariant(first ? SolvaneButtonVariant::primary : SolvaneButtonVariant::secondary);
    d->check->setVariant(first ? SolvaneButtonVariant::secondary : SolvaneButtonVariant::primary);
}

// Safe to repeat for each change, countdown ticks included: everything it sets is derived from `s`
// and the look, and the typed text is left as it is.
void CodeEntryForm::show(const CodeEntryState &s)
{
    using Running = CodeEntryState::Running;
    const bool busy = s.busy();
    d->busy = busy;
    // A count of 12 reads "You can send a new code in 12s."; at 0 the line disappears.
    d->cooldown.set(s.cooldown > 0
                        ? std::optional(QStringLiteral("You can send a new code in %1s.").arg(s.cooldown))
                        : std::nullopt);
    d->notice.set(s.notice);
    d->error.set(s.error);

    // An empty function takes the handler away while a call is under way.
    d->cancel->setOnPressed(busy ? std::function<void()>() : [this] {
        // A copy: the owner may delete the body, and so this form, from it.
        const std::function<void()> cancel = onCancel;
        if (!d->busy && cancel)
            cancel();
    });
    d->resend->setLoading(d->look.eachButtonSpins && s.running == Running::resend);
    // canResend is false while busy and while the count is above 0, so the handler returns only
    // when a state with a count of 0 is shown. The owner must therefore call show() for the last
    // tick too.
    d->resend->setOnPressed(s.canResend() ? [this] {
        if (onResend)
            onResend();
    }
                                          : std::function<void()>());
    // During a resend this button spins only under a look that shares one spinner; otherwise it
    // waits for a check of its own.
    d->check->setLoading(d->look.eachButtonSpins ? s.running == Running::check : busy);
    // Takes the text from the field at the press, not from when the state was shown.
    d->check->setOnPressed(busy ? std::function<void()>() : [this] {
        if (onSubmit)
            onSubmit(d->edit->text());
    });
}

} // namespace vo
