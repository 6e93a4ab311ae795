/*
 * Draws two cards that offer push alerts: one turns push on for a site, the other enables it on
 * the device. pushSiteNudgeProvider names the site to offer, or none, from a chain of conditions.
 * The site card does not close itself: turning push on, or "Not now", changes state the provider
 * watches. The priming card runs the device registration and then marks itself asked and
 * dismissed. Both start their work as a spawned coroutine that holds the card by QPointer, since
 * the card may be destroyed during the wait.
 */
#include "app/features/notify/push_site_nudge.h"

#include "app/core/config/config_providers.h"
#include "app/core/error/app_exception.h"
#include "app/core/push/push_providers.h"
#include "app/core/push/push_state.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/notify/notify_copy.h"
#include "app/features/notify/notify_providers.h"
#include "lib/async/spawn.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kNudgeGlyph = 0xE224;   // bell-ring
constexpr char16_t kPrimingGlyph = 0xE059; // bell

// A borderless action in one colour, at least a button's height; inert without an action.
class NudgeTextAction final : public SolvaneControl {
public:
    // The colour is given as a pointer to a member of the theme's colours and looked up at each
    // paint, so the widget never holds a colour of an old theme.
    NudgeTextAction(const QString &label, const QString &key, QColor VorantisColors::*color)
        : m_label(label), m_color(color)
    {
        setObjectName(key);
        setAccessibleName(label);
        setRingRadius(8);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(typography().labelStrong.font());
        // One `md` of room on each side of the text: with `md` at 12, a label 60 wide asks for 84.
        return QSize(fm.horizontalAdvance(m_label) + int(2 * spacing().md), int(spacing().controlHeight));
    }
    // The same as the hint, so that a narrow row does not squeeze the label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = colors().*m_color;
        // Shows that a tap would do nothing, as with "Turn on" while its request is running.
        if (!isActivatable())
            color.setAlphaF(0.45);
        p.setPen(color);
        p.setFont(typography().labelStrong.font());
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    QColor VorantisColors::*m_color;
};

class NudgeDismiss final : public SolvaneControl {
public:
    NudgeDismiss()
    {
        setObjectName(QStringLiteral("push-priming-dismiss"));
        setToolTip(QStringLiteral("Dismiss"));
        setAccessibleName(QStringLiteral("Dismiss"));
        // Half the side of the square, which makes the focus ring a circle.
        setRingRadius(spacing().controlHeight / 2);
    }
    QSize sizeHint() const override
    {
        const int side = int(spacing().controlHeight);
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        icons::paintIcon(p, QRectF(rect()), icons::cross, 18,
                         isHovered() ? colors().textSecondary : colors().textTertiary);
    }
};

class NudgeGlyph final : public ThemedWidget {
public:
    NudgeGlyph(char16_t glyph, QColor VorantisColors::*color) : m_glyph(glyph), m_color(color)
    {
        // Read once, when the widget is built; the size does not follow a later change of spacing.
        const int side = int(spacing().xl); // the glyph and its room
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        icons::paintIcon(p, QRectF(rect()), m_glyph, 20, colors().*m_color);
    }

private:
    char16_t m_glyph;
    QColor VorantisColors::*m_color;
};

// The card's surface: a rounded box in the card colour with a hairline.
class NudgeSurface final : public ThemedWidget {
public:
    using ThemedWidget::ThemedWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side puts the middle of a line one pixel wide on pixel centres,
        // so it is drawn sharp and not cut at the edge: a box 100 wide runs from 0.5 to 99.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = elevation().radiusSurface;
        paintRoundedBox(p, box, radius, colors().surface, colors().hairline, elevation().hairlineWidth);
        paintTopHighlight(p, QSizeF(size()), radius, effects());
    }
};

// The surface inside the screen's margin, with the glyph beside a text column.
QWidget *nudgeSurface(QWidget *card, double margin, QWidget *glyph, QVBoxLayout *&column)
{
    // As tall as its text: the screen's list takes the rest.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Installs itself as the card's layout, so this may run only once for a card.
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(int(margin), 0, int(margin), int(voSpacing(card).sm));
    auto *surface = new NudgeSurface(card);
    outer->addWidget(surface);
    auto *line = new QHBoxLayout(surface);
    const int pad = int(voSpacing(card).md);
    line->setContentsMargins(pad, pad, pad, int(voSpacing(card).xs));
    line->setSpacing(int(voSpacing(card).md));
    // The glyph arrives without a parent; adding it to the layout makes it a child of the surface,
    // which then owns it.
    line->addWidget(glyph, 0, Qt::AlignTop);
    column = new QVBoxLayout();
    column->setSpacing(int(voSpacing(card).xs));
    // Joined to the surface's layout before the caller fills it, so widgets added to the column
    // later become children of the surface at once. The stretch gives the text all the width the
    // glyph leaves.
    line->addLayout(column, 1);
    return surface;
}

} // namespace

bool PushSiteNudgeDismissed::build(const QString &slug)
{
    // Watched, so the flag is read again when the preferences change.
    return ref().watch(sharedPreferencesProvider)->get(keyFor(slug));
}

void PushSiteNudgeDismissed::setDismissed()
{
    // The state changes first, so the card goes at once; the stored value makes the choice last.
    // `arg()` is the slug this notifier was made for.
    setState(true);
    ref().read(sharedPreferencesProvider)->set(keyFor(arg()), true);
}

RuntimePrefKey<bool> PushSiteNudgeDismissed::keyFor(const QString &slug)
{
    // Percent-encoding leaves only ASCII, so fromLatin1 loses nothing: "north/1" becomes
    // "north%2F1". The key is stored on the device, so changing its form would forget earlier
    // dismissals.
    return {QStringLiteral("push_site_nudge_dismissed:") + QString::fromLatin1(QUrl::toPercentEncoding(slug)),
            false};
}

const reactive::NotifierFamily<PushSiteNudgeDismissed, QString>
    pushSiteNudgeDismissedProvider(QStringLiteral("pushSiteNudgeDismissedProvider"));

const reactive::Provider<std::optional<Site>> pushSiteNudgeProvider = reactive::Provider<std::optional<Site>>(
    QStringLiteral("pushSiteNudgeProvider"), [](reactive::Ref &ref) -> std::optional<Site> {
        // In this order: the site's routing is read only when this device can receive push.
        if (!ref.watch(pushSupportedProvider))
            return std::nullopt;
        const reactive::AsyncValue<PushPermission> &permission = ref.watch(notificationPermissionProvider);
        // While the permission is still loading, or when reading it failed, there is no card.
        if (permission.kind() != reactive::AsyncValue<PushPermission>::Kind::Data ||
            permission.value() != PushPermission::authorized)
            return std::nullopt;
        if (ref.watch(pushRegistrationProvider) != PushRegistration::registered)
            return std::nullopt;
        const std::optional<Site> active = ref.watch(activeSiteProvider);
        if (!active)
            return std::nullopt;
        const std::optional<SiteList> alerting = ref.watch(alertingSitesProvider);
        // The active site must itself be in the list, matched by slug; without a list nothing is
        // offered.
        if (!alerting || std::none_of(alerting->begin(), alerting->end(),
                                      [&](const Site &s) { return s.slug == active->slug; }))
            return std::nullopt;
        const reactive::AsyncValue<NotifySelf> &routing = ref.watch(selfNotifyProvider(active->slug));
        // The comparison is with an optional: true and no value both differ from false and end
        // here, so only a document that says push is off goes on. The unknown document has no
        // value and therefore offers nothing.
        if (routing.hasError() || !routing.valueOrNull() || routing.valueOrNull()->pushEnabled != false)
            return std::nullopt;
        // Each site has its own flag, so "Not now" at one leaves the offer at the others.
        if (ref.watch(pushSiteNudgeDismissedProvider(active->slug)))
            return std::nullopt;
        return active;
    });

// --- PushSiteNudgeCard ---------------------------------------------------------

PushSiteNudgeCard::PushSiteNudgeCard(reactive::Container &container, Site site, double horizontalMargin,
                                     QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_site(std::move(site))
{
    setObjectName(QStringLiteral("push-site-nudge"));
    QVBoxLayout *column = nullptr;
    // Sets `column`, which is null until then.
    nudgeSurface(this, horizontalMargin, new NudgeGlyph(kNudgeGlyph, &VorantisColors::accent), column);
    const notify_copy::NudgeCopy copy = notify_copy::pushSiteNudgeCopy(m_site.name);
    column->addWidget(new SolvaneTextLabel(copy.title, QStringLiteral("push-site-nudge-title"),
                                           &VorantisTypography::labelStrong, &VorantisColors::textPrimary));
    column->addWidget(new SolvaneTextLabel(copy.body, QStringLiteral("push-site-nudge-body"),
                                           &VorantisTypography::bodySmall, &VorantisColors::textSecondary));
    m_errorLine = new SolvaneTextLabel({}, QStringLiteral("push-site-nudge-error"),
                                       &VorantisTypography::bodySmall, &VorantisColors::alarmText);
    // Hidden until a failed attempt gives it a text; sync() shows it.
    m_errorLine->hide();
    column->addWidget(m_errorLine);
    auto *actions = new QHBoxLayout();
    actions->setSpacing(int(spacing().sm));
    auto *turnOn = new NudgeTextAction(QStringLiteral("Turn on"), QStringLiteral("push-site-nudge-turn-on"),
                                       &VorantisColors::accent);
    auto *notNowAction = new NudgeTextAction(
        QStringLiteral("Not now"), QStringLiteral("push-site-nudge-not-now"), &VorantisColors::textSecondary);
    notNowAction->setOnActivate([this] { notNow(); });
    // "Turn on" gets its action from sync(), not here, because that action comes and goes with
    // m_busy.
    m_turnOn = turnOn;
    actions->addWidget(turnOn);
    actions->addWidget(notNowAction);
    actions->addStretch(1);
    column->addLayout(actions);
    // Must come last: it uses both the error line and the button.
    sync();
}

void PushSiteNudgeCard::sync()
{
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    // While busy the button gets an empty function, which makes it inert and dims it; afterwards
    // the action is put back. The cast needs m_turnOn to hold a SolvaneControl.
    static_cast<SolvaneControl *>(m_turnOn)->setOnActivate(m_busy ? std::function<void()>()
                                                                  : [this] { turnOn(); });
    m_turnOn->update();
    // Showing or hiding the error line changes the card's height, so the layout around it has to
    // ask again.
    updateGeometry();
}

void PushSiteNudgeCard::turnOn()
{
    // Keeps one request at a time, whatever calls this.
    if (m_busy)
        return;
    m_busy = true;
    m_error.reset();
    sync();
    // The lambda captures nothing on purpose: it is gone when turnOn() returns, while the
    // coroutine runs on. Parameters are copied into the coroutine's frame, captures are not.
    const auto run = [](QPointer<PushSiteNudgeCard> self, SelfNotify *notifier) -> QCoro::Task<> {
        std::exception_ptr other;
        std::optional<QString> error;
        try {
            co_await notifier->setPush(true);
        } catch (const NotifyException &e) {
            error = e.text();
        } catch (const ActingReadOnlyException &e) {
            error = e.message();
        } catch (...) {
            // Kept and not rethrown here, so that the card is released first; otherwise it would
            // stay busy after an unexpected error.
            other = std::current_exception();
        }
        // After a success the re-read document takes the card away.
        if (self) {
            // Runs after success and failure alike. After a success `error` is empty, so an
            // earlier message stays cleared.
            self->m_busy = false;
            self->m_error = error;
            self->sync();
        }
        // Errors without a text for the card go on to whoever spawned the task.
        if (other)
            std::rethrow_exception(other);
    };
    async::spawn(
        run(QPointer<PushSiteNudgeCard>(this), &m_container.notifier(selfNotifyProvider(m_site.slug))),
        QStringLiteral("push site nudge"));
}

void PushSiteNudgeCard::notNow()
{
    // This is the flag pushSiteNudgeProvider watches, so the provider then answers none for this
    // site.
    m_container.notifier(pushSiteNudgeDismissedProvider(m_site.slug)).setDismissed();
}

// --- PushPrimingCard ------------------------------------------------------------

PushPrimingCard::PushPrimingCard(reactive::Container &container, double horizontalMargin, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("push-priming"));
    QVBoxLayout *column = nullptr;
    nudgeSurface(this, horizontalMargin, new NudgeGlyph(kPrimingGlyph, &VorantisColors::accent), column);
    column->addWidget(new SolvaneTextLabel(QStringLiteral("Turn on push alerts"),
                                           QStringLiteral("push-priming-title"),
                                           &VorantisTypography::labelStrong, &VorantisColors::textPrimary));
    column->addWidget(new SolvaneTextLabel(
        QStringLiteral("Get critical alarms on this device, even when Vorantis isn't open."),
        QStringLiteral("push-priming-body"), &VorantisTypography::bodySmall, &VorantisColors::textSecondary));
    auto *actions = new QHBoxLayout();
    auto *enableAction = new NudgeTextAction(QStringLiteral("Enable"), QStringLiteral("push-priming-enable"),
                                             &VorantisColors::accent);
    // Set once and left in place, unlike "Turn on" in the other card, which loses its action while
    // busy.
    enableAction->setOnActivate([this] { enable(); });
    auto *dismissAction = new NudgeDismiss();
    dismissAction->setOnActivate([this] { dismiss(); });
    actions->addWidget(enableAction);
    actions->addStretch(1);
    actions->addWidget(dismissAction);
    column->addLayout(actions);
}

void PushPrimingCard::enable()
{
    // No guard: each tap runs the whole sequence.
    const auto run = [](QPointer<PushPrimingCard> self, reactive::Container *container) -> QCoro::Task<> {
        // The shared pointer keeps the registrar alive through the wait.
        std::shared_ptr<DeviceRegistrar> registrar = container->read(deviceRegistrarProvider);
        // If this throws, nothing below runs: the card stays and the user can try again.
        co_await registrar->enableAndRegister();
        // A card that went away meanwhile changes nothing.
        if (!self)
            co_return;
        // The outcome of the registration is not looked at: the card counts as asked and dismissed
        // even if the user refused. The container is used only after the check that the card still
        // stands.
        container->notifier(pushPermissionAskedProvider).setAsked();
        container->notifier(pushPrimingDismissedProvider).setDismissed();
        // The permission may have just changed; reading it anew lets pushSiteNudgeProvider go past
        // its permission check.
        container->invalidate(notificationPermissionProvider);
    };
    async::spawn(run(QPointer<PushPrimingCard>(this), &m_container), QStringLiteral("push priming"));
}

void PushPrimingCard::dismiss()
{
    // One flag for the device and not one per site. The asked flag stays as it was, since the user
    // was not asked for the permission.
    m_container.notifier(pushPrimingDismissedProvider).setDismissed();
}

} // namespace vo

#include "moc_push_site_nudge.cpp"
