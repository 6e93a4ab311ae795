#pragma once

// The screen of the alerts branch, "/alerts": the title, a banner when the
// user arrived from an alert, the place of the push cards, and the scrolling
// body (hero, held list in zones, threshold breaches, timeline). The screen
// owns the choices that outlive a rebuild of the list: the severity filter,
// the open or folded breach rows, the arrival banner and the history range.
// Everything else comes from providers; it has no refresh control of its own.

#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/alert_screens/alert_list_structure.h"
#include "app/features/alerts/alert.h"
#include "app/features/alerts/alerts_landing.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QSet>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

namespace reactive {
class Container;
class WidgetSubscription;
} // namespace reactive

namespace vo {
class PushPrimingCard;
class PushSiteNudgeCard;
class ScreenTitle;
class SolvaneTextLabel;
struct VorantisSpacing;
} // namespace vo

namespace vo::alert_screens {

class AlertsBody;
class AlertsSkeleton;
class AlertsStaleNotice;
class ArrivalBanner;

// The choices the screen keeps.
struct AlertListScreenState {
    QSet<alerts::AlertSeverity> filter; // empty: every severity
    std::optional<bool> breachChoice;   // the user's show (true) or fold (false); none: automatic
    QSet<qint64> criticalBreachPanels;  // at the last rebuild
    int breachToggleCount = 0;
    std::optional<QString> routeAlertId; // the last "alertId" seen
    bool bannerShown = false;
    QString timelinePresetId = QStringLiteral("24h");
    std::optional<alerts::AlertsLanding> pendingLanding;
    bool operator==(const AlertListScreenState &) const = default;
};

// What one rebuild of the screen hands on.
struct AlertListScreenFrame {
    std::vector<BreachRecord> breaches; // critical ones first
    bool breachRowsOpen = false;
    std::optional<alerts::AlertsLanding> landing; // to apply after this frame
    std::optional<QString> arrivalId;             // while the banner is up
};

// A rebuild's decisions over the screen's state: the breach order, a reset of
// the user's breach choice when the critical breaches change, the filter
// cleared by an empty list, whether the breach rows are open, a pending
// landing once the alerts are known, and the arrival banner. `known` is the
// alert list when it has a value (current or previous); `routeAlertId` the
// location's trimmed "alertId".
AlertListScreenFrame advanceAlertListScreen(AlertListScreenState &state,
                                            const std::vector<alerts::Alert> *known,
                                            const std::vector<BreachRecord> &unmatched,
                                            const std::optional<QString> &routeAlertId);

// The trimmed "alertId" of a location; none when missing or blank.
std::optional<QString> routeAlertIdIn(const QString &location);
// The location without "show" when it is "/alerts" with a "show" (no query
// when nothing remains); none when the location does not qualify.
std::optional<QString> locationWithoutShow(const QString &location);

// The toggles the body calls.
void toggleSeverity(AlertListScreenState &state, alerts::AlertSeverity severity);
void toggleBreachRows(AlertListScreenState &state, bool open);
void showBreachRows(AlertListScreenState &state);
// `critical` limits the list to critical alarms; `breaches` shows the breach rows.
void applyLandingTo(AlertListScreenState &state, alerts::AlertsLanding landing);

struct AlertListLayout {
    SolvaneFormFactor formFactor = SolvaneFormFactor::compact;
    double gutter = 16;
    double inset = 16; // keeps the list at most 1600 wide, centred
    bool operator==(const AlertListLayout &) const = default;
};
AlertListLayout alertListLayoutFor(double width, const VorantisSpacing &spacing);

// What the screen says when the list could not be read: the connection is
// named only when no answer came.
QString alertsLoadFailedText(const std::exception_ptr &failure);

// What fills the screen under the cards. A failed read never takes away a
// list the screen could show: the alarms last read stay, marked as not
// current, with the failure above them. Only with no list of this site the
// failure stands in the list's place.
enum class AlertListArea { placeholder, failed, list, staleList };
AlertListArea alertListAreaFor(bool loading, bool hasValue, bool hasError, bool otherSite);

// The line under the failure, over a kept list: its age, when known.
QString alertsStaleNoteText(const std::optional<QDateTime> &readAt, const QTimeZone &zone);

// How the screen reads and changes the location: the router's, or a test's.
struct AlertListRoute {
    std::function<std::optional<QString>()> location; // none without a router
    std::function<void(const QString &)> go;
};
// The application's router.
AlertListRoute appAlertListRoute(reactive::Container &container);

class AlertListScreen : public ThemedWidget {
    Q_OBJECT
public:
    AlertListScreen(reactive::Container &container, std::optional<alerts::AlertsLanding> landing,
                    AlertListRoute route, QWidget *parent = nullptr);
    ~AlertListScreen() override;

    // The route was shown again with another query: a landing given becomes
    // pending (none changes nothing), and "alertId" is read again.
    void setLanding(std::optional<alerts::AlertsLanding> landing);

    const AlertListScreenState &state() const { return m_state; }
    AlertsBody *body() const { return m_body; }
    ArrivalBanner *banner() const { return m_banner; }
    // The push priming card and the push-site nudge, between the banner and
    // the list, each while its provider asks for it.
    QWidget *pushCardsSlot() const { return m_pushCards; }
    PushPrimingCard *primingCard() const;
    PushSiteNudgeCard *nudgeCard() const;
    // "skeleton", "failed" or "body".
    QString shownPart() const;
    // Over the list while it is the last one read, after a failed read.
    AlertsStaleNotice *staleNotice() const { return m_staleNotice; }
    AlertListLayout currentLayout() const { return m_layout; }
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void scheduleRebuild();
    void build();
    void watchHistory();
    void applyLanding(alerts::AlertsLanding landing);
    void showBreaches();
    void placePushCards();
    std::optional<QString> currentLocation() const;

    reactive::Container &m_container;
    AlertListRoute m_route;
    AlertListScreenState m_state;
    AlertListLayout m_layout;
    ScreenTitle *m_title = nullptr;
    ArrivalBanner *m_banner = nullptr;
    QWidget *m_pushCards = nullptr;
    QPointer<PushPrimingCard> m_priming;
    QPointer<PushSiteNudgeCard> m_nudge;
    QString m_nudgeSlug; // the site the nudge card was made for
    QString m_nudgeName;
    QStackedLayout *m_stack = nullptr;
    AlertsSkeleton *m_skeleton = nullptr;
    SolvaneTextLabel *m_failed = nullptr;
    AlertsStaleNotice *m_staleNotice = nullptr;
    AlertsBody *m_body = nullptr;
    QString m_historyWatched;
    QPointer<reactive::WidgetSubscription> m_historyWatch;
    std::optional<QString> m_listSite; // the site of the list last shown
    bool m_pending = false;
};

} // namespace vo::alert_screens
