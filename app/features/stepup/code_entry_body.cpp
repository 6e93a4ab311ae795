/*
 * Joins a code-entry form to the flow that decides what it shows. Typed codes and resend requests
 * go from the form into the flow, which works through the owner's functions; when the flow reports
 * a change, the form is redrawn from the flow's whole state. Cancel goes straight to the owner
 * without passing through the flow.
 */
#include "app/features/stepup/code_entry_body.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/components/controls/code_entry_form.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/stepup/code_entry_calls.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/reactive/container.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr int kCodeLength = 6;

} // namespace

struct CodeEntryBody::State {
    CodeEntryOptions options;
    CodeEntryFlow flow;

    SolvaneModalBody *body = nullptr;
    CodeEntryForm *form = nullptr;
    bool focused = false;

    // options must stay declared before flow: members are initialised in declaration order, and
    // flow's initialiser reads options after o has been moved into it. The clock lambda keeps a
    // pointer to the container, which must therefore outlive this widget.
    State(reactive::Container &c, CodeEntryOptions o)
        : options(std::move(o)),
          flow(stepUpCodeEntryCalls(
                   options, [container = &c] { return container->read(stepUpClockProvider)(); },
                   c.read(appTimersProvider)),
               initialEnd(c, options.initialCooldown), kCodeLength)
    {}

    // A zero or negative wait gives no end; 30 s at 12:00:00 gives 12:00:30.
    static std::optional<QDateTime> initialEnd(reactive::Container &c, std::chrono::seconds wait)
    {
        if (wait <= std::chrono::seconds(0))
            return std::nullopt;
        return c.read(stepUpClockProvider)().addSecs(wait.count());
    }
};

CodeEntryBody::CodeEntryBody(reactive::Container &container, CodeEntryOptions options, QWidget *parent)
    : QWidget(parent), d(std::make_unique<State>(container, std::move(options)))
{
    setObjectName(QStringLiteral("code-entry-body"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *body = new SolvaneModalBody(this);
    d->body = body;
    body->setTitle(d->options.title);
    body->addParagraph(d->options.lead, SolvaneModalText::primary)
        ->setObjectName(QStringLiteral("code-entry-lead"));
    d->form = new CodeEntryForm(body, CodeEntryLook::secondFactor(), kCodeLength, d->options.cancelLabel);
    d->form->onSubmit = [this](const QString &typed) { d->flow.submit(typed); };
    d->form->onResend = [this] { d->flow.resend(); };
    d->form->onCancel = d->options.onCancel;

    layout->addWidget(body);
    // The direct show call puts the starting state, with any initial cool-down, on the form before
    // a first change is reported.
    d->flow.onChanged = [this] { d->form->show(d->flow.state()); };
    d->form->show(d->flow.state());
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
    // Only the first show takes the focus; after a later hide and show it stays where the user put
    // it.
    if (!d->focused) {
        d->focused = true;
        d->form->edit()->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vo

#include "moc_code_entry_body.cpp"
