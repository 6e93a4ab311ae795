#include "app/features/stepup/code_entry_body.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/components/controls/login_text_field.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/capture_privacy.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "app/features/stepup/stepup_challenge.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/reactive/container.h"

#include <QLabel>
#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace vo {

namespace {

constexpr qsizetype kCodeLength = 6;
constexpr std::chrono::seconds kTick{1};

// Whatever arrives (typed, pasted, autofilled) keeps only its digits, and no
// more than a code's worth: "12-34 56 78" becomes "123456". Always
// acceptable, so that submitting a short code reaches the check and its
// message rather than being swallowed by the field.
class CodeDigitsValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        QString digits;
        int cursor = 0;
        for (qsizetype i = 0; i < input.size() && digits.size() < kCodeLength; ++i) {
            const QChar c = input.at(i);
            if (c < u'0' || c > u'9') // ASCII only: the code is checked as ASCII digits
                continue;
            digits.append(c);
            if (i < pos)
                ++cursor;
        }
        input = digits;
        pos = std::min(cursor, int(digits.size()));
        return Acceptable;
    }
};

bool isCode(const QString &text)
{
    return text.size() == kCodeLength &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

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
    reactive::Container &container;
    CodeEntryOptions options;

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

    std::optional<QDateTime> cooldownEnd;
    std::shared_ptr<async::TimerHandle> ticker;
    bool busy = false;
    std::optional<QString> error;
    std::optional<QString> notice;
    bool focused = false;

    State(CodeEntryBody *owner, reactive::Container &c, CodeEntryOptions o)
        : self(owner), container(c), options(std::move(o))
    {}

    QDateTime now() { return container.read(stepUpClockProvider)(); }

    int remainingSeconds()
    {
        if (!cooldownEnd)
            return 0;
        return int(std::max<qint64>(0, now().msecsTo(*cooldownEnd) / 1000));
    }

    bool tickerRuns() const { return ticker && ticker->isActive(); }

    void stopTicker()
    {
        if (ticker)
            ticker->cancel();
        ticker.reset();
    }

    void startCooldown(std::chrono::seconds duration)
    {
        if (duration <= std::chrono::seconds(0))
            cooldownEnd.reset();
        else
            cooldownEnd = now().addSecs(duration.count());
        const bool remains = remainingSeconds() > 0;
        if (remains && !tickerRuns()) {
            const QPointer<CodeEntryBody> guard(self);
            ticker = container.read(appTimersProvider)->periodic(kTick, [guard] {
                if (guard)
                    guard->d->tick();
            });
        } else if (!remains && tickerRuns()) {
            stopTicker();
        }
        sync();
    }

    void tick()
    {
        if (remainingSeconds() == 0)
            stopTicker();
        sync();
    }

    // Shows the state: the lines under the field and what each action allows.
    void sync()
    {
        const int remaining = remainingSeconds();
        cooldownLine->setText(QStringLiteral("You can send a new code in %1s.").arg(remaining));
        cooldownGap->setVisible(remaining > 0);
        cooldownLine->setVisible(remaining > 0);
        noticeLine->setText(notice.value_or(QString()));
        noticeGap->setVisible(notice.has_value());
        noticeLine->setVisible(notice.has_value());
        errorLine->setText(error.value_or(QString()));
        errorGap->setVisible(error.has_value());
        errorLine->setVisible(error.has_value());

        cancel->setOnPressed(busy ? std::function<void()>() : [this] {
            // A copy: the owner may close the modal, and so delete this body, from it.
            const std::function<void()> onCancel = options.onCancel;
            if (!busy && onCancel)
                onCancel();
        });
        resend->setOnPressed(busy || remaining > 0 ? std::function<void()>() : [this] { sendNewCode(); });
        verify->setLoading(busy);
        verify->setOnPressed(busy ? std::function<void()>() : [this] { checkCode(); });
    }

    void checkCode()
    {
        if (busy || !options.onVerify)
            return;
        const QString code = field->text().trimmed();
        if (!isCode(code)) {
            error = QStringLiteral("Enter the 6-digit code from your message.");
            sync();
            return;
        }
        busy = true;
        error.reset();
        notice.reset();
        sync();
        auto run = [](QPointer<CodeEntryBody> owner, std::function<QCoro::Task<void>(QString)> onVerify,
                      QString code) -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await onVerify(code);
            } catch (...) {
                failure = std::current_exception();
            }
            // A check that passed leaves the body busy: its owner closes the
            // modal or puts something else in its place.
            if (!owner || !failure)
                co_return;
            State &s = *owner->d;
            s.busy = false;
            s.error = stepUpErrorText(failure);
            s.sync();
        };
        async::spawn(run(QPointer<CodeEntryBody>(self), options.onVerify, code),
                     QStringLiteral("code-entry-verify"));
    }

    void sendNewCode()
    {
        if (busy || remainingSeconds() > 0 || !options.onResend)
            return;
        busy = true;
        error.reset();
        notice.reset();
        sync();
        auto run = [](QPointer<CodeEntryBody> owner,
                      std::function<QCoro::Task<std::chrono::seconds>()> onResend) -> QCoro::Task<> {
            std::chrono::seconds wait{0};
            std::exception_ptr failure;
            try {
                wait = co_await onResend();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!owner)
                co_return;
            State &s = *owner->d;
            s.busy = false;
            if (!failure) {
                s.notice = QStringLiteral("A new code is on its way.");
                s.startCooldown(wait);
                co_return;
            }
            const std::optional<StepUpException> refusal = stepUpFailureIn(failure);
            const std::optional<std::chrono::seconds> retryAfter =
                refusal ? refusal->retryAfter : std::nullopt;
            // Asked to wait: the cool-down line says how long, in place of an error.
            if (retryAfter && *retryAfter > std::chrono::seconds(0)) {
                s.startCooldown(*retryAfter);
            } else {
                s.error = stepUpErrorText(failure);
                s.sync();
            }
        };
        async::spawn(run(QPointer<CodeEntryBody>(self), options.onResend),
                     QStringLiteral("code-entry-resend"));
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
    edit->setValidator(new CodeDigitsValidator(edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    d->field->setInputStyle(&VorantisTypography::mono);
    d->field->setOnSubmit([this] { d->checkCode(); });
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
    d->startCooldown(d->options.initialCooldown);
}

CodeEntryBody::~CodeEntryBody()
{
    d->stopTicker();
}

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
