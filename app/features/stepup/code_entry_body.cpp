#include "app/features/stepup/code_entry_body.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/components/controls/login_text_field.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/capture_privacy.h"
#include "app/features/stepup/code_entry_calls.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/reactive/container.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr int kCodeLength = 6;

QWidget *gap(SolvaneModalBody *body)
{
    auto *w = new QWidget;
    w->setFixedHeight(int(voSpacing(body).xs));
    body->addContent(w);
    return w;
}

} // namespace

struct CodeEntryBody::State {
    CodeEntryBody *self;
    CodeEntryOptions options;
    CodeEntryFlow flow;

    SolvaneModalBody *body = nullptr;
    LoginTextField *field = nullptr;
    QWidget *cooldownGap = nullptr;
    QLabel *cooldownLine = nullptr;
    QWidget *noticeGap = nullptr;
    QLabel *noticeLine = nullptr;
    QWidget *errorGap = nullptr;
    QLabel *errorLine = nullptr;
    SolvaneButton *cancel = nullptr;
    SolvaneButton *resend = nullptr;
    SolvaneButton *verify = nullptr;
    bool focused = false;

    State(CodeEntryBody *owner, reactive::Container &c, CodeEntryOptions o)
        : self(owner), options(std::move(o)),
          flow(stepUpCodeEntryCalls(
                   options, [container = &c] { return container->read(stepUpClockProvider)(); },
                   c.read(appTimersProvider)),
               initialEnd(c, options.initialCooldown), kCodeLength)
    {}

    static std::optional<QDateTime> initialEnd(reactive::Container &c, std::chrono::seconds wait)
    {
        if (wait <= std::chrono::seconds(0))
            return std::nullopt;
        return c.read(stepUpClockProvider)().addSecs(wait.count());
    }

    // Shows the flow's state: the lines under the field and what each action allows.
    void sync()
    {
        const CodeEntryState &s = flow.state();
        const bool busy = s.busy();
        cooldownLine->setText(QStringLiteral("You can send a new code in %1s.").arg(s.cooldown));
        cooldownGap->setVisible(s.cooldown > 0);
        cooldownLine->setVisible(s.cooldown > 0);
        noticeLine->setText(s.notice.value_or(QString()));
        noticeGap->setVisible(s.notice.has_value());
        noticeLine->setVisible(s.notice.has_value());
        errorLine->setText(s.error.value_or(QString()));
        errorGap->setVisible(s.error.has_value());
        errorLine->setVisible(s.error.has_value());

        cancel->setOnPressed(busy ? std::function<void()>() : [this] {
            // A copy: the owner may close the modal, and so delete this body, from it.
            const std::function<void()> onCancel = options.onCancel;
            if (!flow.state().busy() && onCancel)
                onCancel();
        });
        resend->setOnPressed(s.canResend() ? [this] { flow.resend(); } : std::function<void()>());
        verify->setLoading(busy);
        verify->setOnPressed(busy ? std::function<void()>() : [this] { flow.submit(field->text()); });
    }
};

CodeEntryBody::CodeEntryBody(reactive::Container &container, CodeEntryOptions options, QWidget *parent)
    : QWidget(parent), d(std::make_unique<State>(this, container, std::move(options)))
{
    setObjectName(QStringLiteral("code-entry-body"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *body = new SolvaneModalBody(this);
    d->body = body;
    body->setTitle(d->options.title);
    body->addParagraph(d->options.lead, SolvaneModalText::primary)
        ->setObjectName(QStringLiteral("code-entry-lead"));
    body->addGap(int(voSpacing(body).lg));

    d->field = new LoginTextField(QStringLiteral("code-entry-field"), QStringLiteral("6-digit code"));
    markCaptureSensitive(d->field);
    QLineEdit *edit = d->field->edit();
    edit->setValidator(new CodeDigitsValidator(kCodeLength, edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    d->field->setInputStyle(&VorantisTypography::mono);
    d->field->setOnSubmit([this] { d->flow.submit(d->field->text()); });
    body->addContent(d->field);

    const auto line = [body](const char *key, QColor VorantisColors::*color) {
        auto *label =
            new SolvaneTextLabel(QString(), QString::fromLatin1(key), &VorantisTypography::caption, color);
        body->addContent(label);
        return label;
    };
    d->cooldownGap = gap(body);
    d->cooldownLine = line("code-entry-cooldown", &VorantisColors::textSecondary);
    d->noticeGap = gap(body);
    d->noticeLine = line("code-entry-notice", &VorantisColors::textSecondary);
    d->errorGap = gap(body);
    d->errorLine = line("code-entry-error", &VorantisColors::warningText);

    d->cancel = new SolvaneButton(d->options.cancelLabel);
    d->cancel->setObjectName(QStringLiteral("code-entry-cancel"));
    d->cancel->setVariant(SolvaneButtonVariant::secondary);
    d->resend = new SolvaneButton(QStringLiteral("Send a new code"));
    d->resend->setObjectName(QStringLiteral("code-entry-resend"));
    d->resend->setVariant(SolvaneButtonVariant::secondary);
    d->verify = new SolvaneButton(QStringLiteral("Check code"));
    d->verify->setObjectName(QStringLiteral("code-entry-verify"));
    d->verify->setVariant(SolvaneButtonVariant::primary);
    d->verify->setLarge(true);
    body->addAction(d->cancel);
    body->addAction(d->resend);
    body->addAction(d->verify);

    layout->addWidget(body);
    d->flow.onChanged = [this] { d->sync(); };
    d->sync();
}

CodeEntryBody::~CodeEntryBody() = default;

SolvaneModalBody *CodeEntryBody::body() const
{
    return d->body;
}

QSize CodeEntryBody::sizeHint() const
{
    return d->body->sizeHint();
}

int CodeEntryBody::heightForWidth(int width) const
{
    return d->body->heightForWidth(width);
}

void CodeEntryBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!d->focused) {
        d->focused = true;
        d->field->edit()->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vo

#include "moc_code_entry_body.cpp"
