/*
 * Shows the band that tells an administrator they are viewing as someone else, and runs the flows
 * behind its controls. The chip and the Stop button start coroutines that ask the session's
 * notifier for a change; the strip redraws when the session itself changes, not on the click. Each
 * render reads session, site and clock afresh and sets a timer for the next change of the minutes
 * left. A separate listener compares the old and new session and, when the identity has changed,
 * tells the user of an expiry and returns the router to the start page.
 */
#include "app/features/admin/acting_as_strip.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/team_error_text.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/icons/icon_font.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/router/router.h"

#include <QPushButton>
#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vo {

namespace {

constexpr char16_t kViewingGlyph = 0xE0BB;

// The name is kept apart from the rest because it is measured and drawn in bold. The spoken text
// is a whole sentence and adds what the line itself does not show: the actions state and the time
// left.
struct IdentityParts {
    QString name;
    QString rest; // " · role" and " at site"
    QString spoken;
};

IdentityParts identityParts(const ActingAs &acting, const std::optional<Site> &site, const QDateTime &now)
{
    // The role is the one held at the active site, so switching site can change it. For a name
    // Ana, a role label Manager and a site with no name and slug north, rest becomes " · Manager
    // at north"; with no site it ends after the role.
    const QString role = acting.roleLabelAt(site ? std::optional(site->slug) : std::nullopt);
    const QString sitePart = site ? QStringLiteral(" at ") + (site->name.isEmpty() ? site->slug : site->name) : QString();
    IdentityParts parts;
    parts.name = acting.displayName();
    parts.rest = QStringLiteral(" \u00b7 ") + role + sitePart;
    parts.spoken = QStringLiteral("Viewing as ") + parts.name + parts.rest + QStringLiteral(". Actions ") +
                   (acting.allowActions ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(". ") +
                   viewAsMinutesLeft(acting, now) + QStringLiteral(".");
    return parts;
}

// The glyph and "Viewing as <name> · <role> at <site>", one line, cut at its end.
class IdentityLine final : public ThemedWidget {
public:
    explicit IdentityLine(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("acting-as-identity"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setParts(IdentityParts parts)
    {
        // The size hint depends on the text, so the layout has to be told as well as the painter.
        m_parts = std::move(parts);
        setAccessibleName(m_parts.spoken);
        updateGeometry();
        update();
    }
    QString text() const { return QStringLiteral("Viewing as ") + m_parts.name + m_parts.rest; }
    QSize sizeHint() const override
    {
        // Measures each run in the font paintEvent uses for it and rounds up, since a width even a
        // fraction too small would cut the last run.
        const QFontMetricsF plain(typography().body.font());
        const QFontMetricsF bold(boldFont());
        const double w = glyphSize() + spacing().sm + plain.horizontalAdvance(QStringLiteral("Viewing as ")) +
                         bold.horizontalAdvance(m_parts.name) + plain.horizontalAdvance(m_parts.rest);
        return QSize(int(std::ceil(w)), int(std::ceil(std::max(plain.height(), glyphSize()))));
    }
    // Lets the layout squeeze the line far below its full text, down to four glyph widths;
    // painting then cuts the text to fit.
    QSize minimumSizeHint() const override { return QSize(int(glyphSize() * 4), sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double g = glyphSize();
        icons::paintIcon(p, QRectF(0, (height() - g) / 2, g, g), kViewingGlyph, g, colors().warning);
        double x = g + spacing().sm;
        const double right = width();
        const QFont plainFont = typography().body.font();
        const QFont boldFont = this->boldFont();
        p.setPen(colors().textPrimary);
        // Draws one run at x and moves x on by the width really drawn, so runs in different fonts
        // follow each other. With right at 200 and x at 150, a name 80 wide is cut to fit 50, and
        // the next run gets just what is left, or nothing once x reaches right.
        const auto run = [&](const QString &text, const QFont &font) {
            if (x >= right)
                return;
            const QFontMetricsF fm(font);
            const QString shown = fm.elidedText(text, Qt::ElideRight, right - x);
            p.setFont(font);
            p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
            x += fm.horizontalAdvance(shown);
        };
        run(QStringLiteral("Viewing as "), plainFont);
        run(m_parts.name, boldFont);
        run(m_parts.rest, plainFont);
    }

private:
    double glyphSize() const { return 5 * spacing().xs; }
    QFont boldFont() const
    {
        QFont f = typography().body.font();
        f.setWeight(QFont::Bold);
        return f;
    }
    IdentityParts m_parts;
};

} // namespace

// "Actions on" / "Actions off": a toggle with fully rounded ends, at least
// the minimum tap target each way.
class ActingAsActionsChip final : public Themed<QPushButton> {
public:
    explicit ActingAsActionsChip(QWidget *parent) : Themed<QPushButton>(parent)
    {
        setObjectName(QStringLiteral("acting-as-actions-chip"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    void setOn(bool on)
    {
        // The checked state is set here from the session, as a click does not change it.
        // setChecked does not emit clicked, so drawing a new state cannot send another request.
        setChecked(on);
        setText(on ? QStringLiteral("Actions on") : QStringLiteral("Actions off"));
        setAccessibleName(on ? QStringLiteral("Actions on. Tap to turn actions off.")
                             : QStringLiteral("Actions off. Tap to turn actions on."));
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(typography().labelStrong.font());
        const double tap = spacing().minTapTarget;
        // The width grows with the text but never falls below the tap target, and the height is
        // the tap target itself. With a target of 48, padding of 12 and text 70 wide, the chip is
        // 94 by 48.
        return QSize(int(std::ceil(std::max(tap, fm.horizontalAdvance(text()) + 2 * spacing().md))), int(tap));
    }

protected:
    // The toggle itself is the session's: a click asks, the state follows the answer.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double inset = spacing().xs;
        // The pill is drawn shorter than the widget, whose full height still takes clicks. At
        // height 48 and an inset of 4 it is 40 high with a radius of 20. The half pixel at each
        // side keeps the outline inside the widget.
        const QRectF pill = QRectF(rect()).adjusted(0.5, inset, -0.5, -inset);
        const double radius = pill.height() / 2;
        QColor fill = colors().neutralFill;
        QColor outline = colors().border;
        if (isChecked()) {
            fill = colors().warning;
            fill.setAlphaF(0.22);
            outline = colors().warning;
        }
        p.setPen(QPen(outline, elevation().hairlineWidth));
        p.setBrush(fill);
        p.drawRoundedRect(pill, radius, radius);
        p.setPen(isChecked() ? colors().warningText : colors().textPrimary);
        p.setFont(typography().labelStrong.font());
        p.drawText(pill, Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setPen(QPen(colors().accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius + 2, radius + 2);
        }
    }
};

QString actingExpiredMessage(const QString &displayName)
{
    return QStringLiteral("Stopped viewing as ") + displayName + QStringLiteral(" \u2014 the hour ran out.");
}

QString actingConfirmActionsBody(const QString &displayName)
{
    return QStringLiteral("Anything you do will be attributed to you, not to ") + displayName + u'.';
}

// Asks before turning actions on, but turns them off at once. The container is a plain pointer
// used again after the waits, so it must outlive the task; the anchor is guarded and may go away
// meanwhile.
QCoro::Task<> toggleActingActions(QPointer<QWidget> anchor, reactive::Container *container, bool allow)
{
    const std::optional<ActingAs> session = container->read(actingAsProvider);
    // Nothing to do without a session, or when it already has the wanted setting, so a repeated
    // request opens no dialog.
    if (!session || session->allowActions == allow)
        co_return;
    // Looked up while the anchor is still known, because the error may arrive after the strip has
    // gone.
    QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(anchor);
    if (allow) {
        SolvaneConfirmSpec question{QStringLiteral("Turn actions on?"), actingConfirmActionsBody(session->displayName()),
                                    QStringLiteral("Turn on")};
        const bool confirmed = co_await showSolvaneConfirm(anchor, std::move(question),
                                                           QStringLiteral("acting-as-confirm-actions"));
        // An anchor destroyed while the question was open counts as a refusal.
        if (!confirmed || !anchor)
            co_return;
    }
    try {
        QCoro::Task<> change = container->notifier(actingAsProvider).setAllowActions(allow);
        co_await change;
    } catch (...) {
        // The failure ends here as a message and does not leave the task; if the snack host has
        // gone too, it is dropped.
        if (snack)
            snack->show(teamErrorText(std::current_exception()));
    }
}

std::optional<QString> actingStopNotice(ActingStopOutcome outcome, const QString &displayName)
{
    // There is no default case, so a compiler can warn when an outcome is added without a text.
    // The quiet outcome falls through to no notice.
    switch (outcome) {
    case ActingStopOutcome::quiet:
        break;
    case ActingStopOutcome::stillHeld:
        return QStringLiteral("Stopped viewing as ") + displayName +
               QStringLiteral(
                   " here, but the server did not get the stop and keeps the session until its time "
                   "runs out. Nothing you do now is sent as them.");
    case ActingStopOutcome::unconfirmed:
        return QStringLiteral("Stopped viewing as ") + displayName +
               QStringLiteral(
                   " here. No answer came back and the session could not be read again, so the "
                   "server may keep it until its time runs out. Nothing you do now is sent as them.");
    }
    return std::nullopt;
}

QCoro::Task<> stopViewingAs(QPointer<QWidget> anchor, reactive::Container *container)
{
    // A copy, because the name is still needed for the notice once the notifier has ended the
    // session.
    const std::optional<ActingAs> session = container->read(actingAsProvider);
    if (!session)
        co_return;
    // The strip goes with the session: the snack bar is taken before.
    QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(anchor);
    QCoro::Task<ActingStopOutcome> stopping = container->notifier(actingAsProvider).stop();
    const ActingStopOutcome outcome = co_await std::move(stopping);
    if (const std::optional<QString> notice = actingStopNotice(outcome, session->displayName());
        notice && snack)
        snack->show(*notice);
}

void handleActingAsTransition(QWidget *anchor, reactive::Container &container,
                              const std::optional<ActingAs> &previous, const std::optional<ActingAs> &next)
{
    if (previous == next)
        return;
    // A change within one person's session, such as actions turned on, leaves the user on the
    // current page. Going from none to Ana, from Ana to Ben or from Ana to none passes this check.
    if (previous && next && previous->username == next->username)
        return;
    // The cause counts just when no session follows; beside a new session it may belong to an
    // earlier one. After a sign-out there is neither a message nor navigation here.
    const std::optional<ActingStopCause> cause = container.notifier(actingAsProvider).lastStopCause();
    if (!next && cause == ActingStopCause::signedOut)
        return;
    if (!next && previous && cause == ActingStopCause::expired)
        showSnackBar(anchor, actingExpiredMessage(previous->displayName()));
    // The open page belonged to the previous identity, so the user starts again from the root. An
    // expiry has shown its message by now.
    if (auto router = container.read(appRouterProvider))
        router->go(QStringLiteral("/"));
}

void listenActingAsTransitions(reactive::Container &container, QWidget *anchor)
{
    // The listener is given the new value alone, so the last one is kept here, shared between its
    // calls. It starts from the current session, which therefore does not count as a transition.
    auto previous = std::make_shared<std::optional<ActingAs>>(container.read(actingAsProvider));
    QPointer<QWidget> guard(anchor);
    reactive::Container *c = &container;
    reactive::listen(
        container, actingAsProvider, anchor,
        [previous, guard, c](const std::optional<ActingAs> &next) {
            // The stored value moves on before the handler runs, so a further change set off by
            // the handler would be compared with the right session.
            const std::optional<ActingAs> before = *previous;
            *previous = next;
            if (guard)
                handleActingAsTransition(guard, *c, before, next);
        },
        /*fireImmediately=*/false);
}

ActingAsStrip::ActingAsStrip(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("acting-as-strip"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(int(spacing().lg), int(spacing().xs), int(spacing().lg), int(spacing().xs));
    m_layout->setSpacing(int(spacing().md));
    m_identity = new IdentityLine(this);
    // The identity line takes the spare width and the controls keep their own size.
    m_layout->addWidget(m_identity, 1);

    m_controls = new QWidget(this);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(int(spacing().md));
    m_chip = new ActingAsActionsChip(m_controls);
    controls->addWidget(m_chip);
    m_timeLeft = new SolvaneTextLabel(QString(), QStringLiteral("acting-as-time-left"), &VorantisTypography::label,
                                      &VorantisColors::textSecondary, m_controls);
    controls->addWidget(m_timeLeft);
    m_stop = new SolvaneButton(QStringLiteral("Stop"), m_controls);
    m_stop->setObjectName(QStringLiteral("acting-as-stop"));
    m_stop->setVariant(SolvaneButtonVariant::secondary);
    controls->addWidget(m_stop);
    // Keeps the controls together at the left when they have a full row under the identity line.
    controls->addStretch(0);
    m_layout->addWidget(m_controls, 0);

    reactive::Container *c = &container;
    QPointer<ActingAsStrip> self(this);
    // The task gets a guarded pointer to the strip, since stopping the session can remove the
    // strip before the task ends. The container is captured bare and must outlive both.
    m_stop->setOnPressed([self, c] {
        async::spawn(stopViewingAs(QPointer<QWidget>(self.data()), c), QStringLiteral("acting-as stop"));
    });
    connect(m_chip, &QAbstractButton::clicked, this, [self, c] {
        if (!self)
            return;
        // Read at the click, so the request is the opposite of the session's present setting and
        // not of what the chip last showed.
        const std::optional<ActingAs> session = c->read(actingAsProvider);
        if (session)
            async::spawn(toggleActingActions(QPointer<QWidget>(self.data()), c, !session->allowActions),
                         QStringLiteral("acting-as actions"));
    });

    reactive::listen(container, actingAsProvider, this, [this](const auto &) { render(); });
    // Site and clock changes redraw too, as the role, the site name and the minutes left depend on
    // them. Passing false means these two do not fire on registration.
    reactive::listen(container, activeSiteProvider, this, [this](const auto &) { render(); }, false);
    reactive::listen(container, freshnessClockProvider, this, [this](const auto &) { render(); }, false);
}

ActingAsStrip::~ActingAsStrip()
{
    // A pending tick would otherwise stay with the timer source after the strip is gone.
    if (m_tick)
        m_tick->cancel();
}

QString viewAsMinutesLeft(const ActingAs &acting, const QDateTime &now)
{
    return QString::number(acting.minutesLeft(now)) + QStringLiteral(" min left");
}

void redrawAtNextMinute(std::shared_ptr<async::TimerHandle> &tick, async::TimerSource &timers,
                        const std::optional<ActingAs> &acting, const QDateTime &now, std::function<void()> redraw)
{
    // The old timer goes first, so repeated renders leave at most one pending. The handle is then
    // empty unless a new delay exists, which needs a session whose minutes will still change.
    if (tick)
        tick->cancel();
    tick.reset();
    // The timer fires once. It goes on minute by minute because the strip's redraw is render(),
    // which comes back here.
    if (const auto delay = acting ? acting->untilMinutesLeftChange(now) : std::nullopt)
        tick = timers.singleShot(*delay, std::move(redraw));
}

QString ActingAsStrip::identityText() const
{
    // The member has a wider type because IdentityLine is private to this source file; the
    // constructor always puts one there, so the cast holds.
    return static_cast<IdentityLine *>(m_identity)->text();
}

QString ActingAsStrip::spokenText() const
{
    return m_identity->accessibleName();
}

void ActingAsStrip::render()
{
    const std::optional<ActingAs> session = m_container.read(actingAsProvider);
    // One reading of the clock serves the timer, the label and the spoken text, so they agree on
    // the minute.
    const QDateTime now = m_container.read(freshnessClockProvider)();
    QPointer<ActingAsStrip> self(this);
    // Must come before the early return below: with no session this call is what cancels the tick
    // left from the last one.
    redrawAtNextMinute(m_tick, *m_container.read(appTimersProvider), session, now, [self] {
        if (self)
            self->render();
    });
    setVisible(session.has_value());
    if (!session)
        return;
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    static_cast<IdentityLine *>(m_identity)->setParts(identityParts(*session, site, now));
    m_chip->setOn(session->allowActions);
    m_timeLeft->setText(viewAsMinutesLeft(*session, now));
    // The button shows just "Stop", so its spoken label names the person.
    m_stop->setSemanticLabel(QStringLiteral("Stop viewing as ") + session->displayName());
    updateGeometry();
}

void ActingAsStrip::placeControls()
{
    // A width of 599 stacks the controls under the identity line; 600 keeps them beside it.
    // Returning when nothing changed spares the layout work on most resizes.
    const bool wrap = width() < 600;
    if (wrap == m_wrapped)
        return;
    m_wrapped = wrap;
    m_layout->setDirection(wrap ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Stretch works along the layout's direction: left at 1 in the stacked form, it would give the
    // identity line spare height instead of width.
    m_layout->setStretchFactor(m_identity, wrap ? 0 : 1);
    updateGeometry();
}

void ActingAsStrip::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    placeControls();
}

void ActingAsStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor tint = colors().warning;
    const QColor surface = colors().surface;
    const double a = 0.12;
    // Mixes 12 parts of the warning colour into 88 of the surface, giving an opaque band. A
    // surface channel of 1.0 and a tint channel of 0.5 give 0.94.
    const QColor band = QColor::fromRgbF(surface.redF() * (1 - a) + tint.redF() * a,
                                         surface.greenF() * (1 - a) + tint.greenF() * a,
                                         surface.blueF() * (1 - a) + tint.blueF() * a);
    p.fillRect(rect(), band);
    p.fillRect(QRect(0, 0, width(), 1), tint);
    p.fillRect(QRect(0, height() - 1, width(), 1), tint);
}

} // namespace vo
