#pragma once

// The leaves of the alerts list: an alert row (an alert card with its
// evidence and the actions the user may take), a threshold-breach row, and
// the headers, notes, banner, chip and placeholder the zones are made of.
// What a row shows and offers is decided by pure functions; the widgets draw
// what they are given (only the two rows read providers: their evidence).

#include "app/design_system/components/alarm_cards/alert_card.h"
#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alert_screens/alarm_mute_sheet.h"
#include "app/features/alert_screens/alert_evidence.h"
#include "app/features/alert_screens/alert_list_structure.h"
#include "app/features/alerts/alert.h"

#include <QHash>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <array>
#include <functional>
#include <optional>

namespace reactive {
class Container;
class WidgetSubscription;
} // namespace reactive

class QLabel;

namespace vo::alert_screens {

// The samples a row draws: the reading's last 60.
inline constexpr std::size_t kRowSamples = 60;

// What every row of one rebuild shares.
struct AlertRowContext {
    QDateTime now;
    std::optional<QString> siteSlug;
    bool canManage = false; // the effective claims may manage the active site's team
    std::optional<QString> viewerEmail;
    KnownPeople people; // whom an acknowledgement or a shelve can name
    QSet<QString> muteKeys;
    QHash<QString, QDateTime> muteEnds; // when each of the viewer's mutes ends
    QSet<QString> acknowledging; // fingerprints with an acknowledge under way
    // Why the viewer may not act (the read-only gate's reason); none: they may.
    std::optional<QString> actionsOff;
    QTimeZone zone = SolvaneFormats::localZone();
    bool operator==(const AlertRowContext &) const = default;
};

struct AlertRowRights {
    bool acknowledge = false;
    bool shelve = false;
    bool unshelve = false;
    bool mute = false;
    bool unmute = false;
    bool open = false;
    bool openPanel = false;
    bool operator==(const AlertRowRights &) const = default;
};
// Acknowledging needs a firing alert that GoAlert knows; shelving a firing
// alert with labels and the right to manage the site; muting a firing alert
// with a rule name; un-shelving the right to manage; un-muting nothing more.
AlertRowRights alertRowRights(const alerts::Alert &alert, bool focus, bool canManage, bool muted);

// The card's content, without its callbacks.
AlertCardProps alertRowProps(const alerts::Alert &alert, bool focus, bool blooms, AlertEntrance entrance,
                             const AlertRowContext &context, const AlertEvidence *evidence);

// The first sample at or past the limit (upper: at or above; lower: below); NaN never counts.
std::optional<int> crossingIndexOf(const std::vector<double> &samples, const overview::BreachInfo &limit);
std::vector<double> lastSamples(const std::vector<double> &samples, std::size_t count = kRowSamples);

// A breach row's content, without its tap.
BreachRowContent breachTileContentFor(const BreachRecord &breach);

// "/dashboards/d/<uid>", "?focusPanel=<id>" when there is a panel.
QString alertDrillLocation(const QString &dashboardUid, std::optional<qint64> panelId);

// "1 new critical", "2 new criticals"; spoken "1 new critical alert — show at top".
QString newCriticalChipText(int count);
QString newCriticalChipSpokenLabel(int count);
// "Opened from alert", or "Opened from alert · <name> · <clock>".
QString arrivalBannerText(const std::optional<alerts::Alert> &alert,
                          const QTimeZone &zone = SolvaneFormats::localZone());

using alerts::acknowledgeFailureText;
using alerts::kAcknowledgeFailed;
using alerts::kAcknowledgeWords;

// What the rows ask of the list around them.
struct AlertRowHandlers {
    std::function<void(const alerts::Alert &)> acknowledge;
    std::function<void(const QString &uid, std::optional<qint64> panelId)> drill;
};

class AlertRow : public QWidget {
    Q_OBJECT
public:
    AlertRow(reactive::Container &container, AlertRowHandlers handlers, QWidget *parent = nullptr);
    ~AlertRow() override;

    // New inputs; nothing is redone when they are those shown.
    void set(const alerts::Alert &alert, bool focus, bool blooms, AlertEntrance entrance,
             const AlertRowContext &context);
    const alerts::Alert &alert() const { return m_alert; }
    bool isFocus() const { return m_focus; }
    AlertCard *card() const { return m_card; }
    AlertRowRights rights() const { return m_rights; }

    // The card and the gap below it. The heights of the last two widths asked
    // are kept until the card asks for a new layout: a list of hundreds of
    // rows is laid out again whenever one of them changes.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void watchEvidence();
    void refresh();
    int gap() const;
    void changed();

    reactive::Container &m_container;
    AlertRowHandlers m_handlers;
    AlertCard *m_card = nullptr;
    alerts::Alert m_alert;
    bool m_focus = false;
    bool m_blooms = false;
    AlertEntrance m_entrance = AlertEntrance::none;
    AlertRowContext m_context;
    bool m_hasInputs = false;
    std::optional<AlertEvidenceKey> m_evidenceKey;
    QPointer<reactive::WidgetSubscription> m_evidenceWatch;
    AlertEvidencePtr m_evidence;
    AlertRowRights m_rights;
    QString m_age; // how long ago it started, as the row says it
    mutable std::array<std::pair<int, int>, 2> m_heights{{{-1, 0}, {-1, 0}}};
    mutable std::size_t m_nextHeight = 0;
};

class BreachRowTile : public QWidget {
    Q_OBJECT
public:
    // `inspect` opens the breach inspector for the panel.
    BreachRowTile(std::function<void(qint64 panelId)> inspect, QWidget *parent = nullptr);
    void set(const BreachRecord &breach);
    BreachRow *row() const { return m_row; }

private:
    std::function<void(qint64)> m_inspect;
    BreachRow *m_row = nullptr;
    qint64 m_panelId = 0;
};

// ---- headers and notes

// "NOW" with "Everything else standing" under a focus card, "Everything standing" otherwise.
class ZoneHeader : public ThemedWidget {
    Q_OBJECT
public:
    explicit ZoneHeader(bool hasFocus, QWidget *parent = nullptr);
    void setHasFocus(bool hasFocus);
    QString caption() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_hasFocus;
};

// "ACTIVE" with its count in a pill and its caption.
class GroupHeader : public ThemedWidget {
    Q_OBJECT
public:
    GroupHeader(const QString &label, int count, const QString &caption, QWidget *parent = nullptr);
    void set(const QString &label, int count, const QString &caption);
    int count() const { return m_count; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    int m_count = 0;
    QString m_caption;
};

// "THRESHOLD BREACHES (2)" and the expand glyph; a tap toggles the rows.
class DisclosureGroupHeader : public SolvaneControl {
    Q_OBJECT
public:
    DisclosureGroupHeader(QWidget *parent = nullptr);
    void set(const QString &label, int count, bool critical, bool expanded, std::function<void()> onTap);
    QString text() const;
    bool isExpanded() const { return m_expanded; }
    bool isCritical() const { return m_critical; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    int m_count = 0;
    bool m_critical = false;
    bool m_expanded = false;
};

// A line of wrapped text in the secondary colour: the notes of the zones.
class ZoneNote : public ThemedWidget {
    Q_OBJECT
public:
    ZoneNote(const QString &text, double above, double below, bool centred, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    double m_above;
    double m_below;
    bool m_centred;
};

inline const QString kNothingElse = QStringLiteral("Nothing else is standing.");
inline const QString kBreachExplainer =
    QStringLiteral("Readings outside limits with no alert rule configured.");
inline const QString kFilteredEmpty = QStringLiteral("No alerts match the selected filters");

// Opens (from 0) or closes (from 1) its child over 200 ms: a vertical size
// from the top and a fade. It decides once, when placed; a closed wrapper
// tells its owner.
class DisclosureReveal : public QWidget {
    Q_OBJECT
public:
    DisclosureReveal(QWidget *child, bool animate, bool closing, std::function<void()> onClosed,
                     QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    double progress() const { return m_anim.value(); }
    bool isClosing() const { return m_closing; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void frame();

    QPointer<QWidget> m_child;
    bool m_closing;
    std::function<void()> m_onClosed;
    ControlAnimation m_anim;
    bool m_running = false;
};

// The chip over the list while new criticals are held back.
class NewCriticalChip : public SolvaneControl {
    Q_OBJECT
public:
    NewCriticalChip(QWidget *parent = nullptr);
    void set(int count, std::function<void()> onTap);
    int count() const { return m_count; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_count = 0;
};

// "Opened from alert · <name> · <clock>", with a dismiss button.
class ArrivalBanner : public ThemedWidget {
    Q_OBJECT
public:
    ArrivalBanner(std::function<void()> onDismiss, QWidget *parent = nullptr);
    void set(const std::optional<alerts::Alert> &alert, double margin);
    QString text() const { return m_text; }
    SolvaneControl *dismissButton() const { return m_dismiss; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRectF boxRect() const;

    QString m_text;
    double m_margin = 16;
    SolvaneControl *m_dismiss;
};

// Over a list that is no longer current: why it could not be read again,
// since when it stands, and Try again.
class AlertsStaleNotice : public ThemedWidget {
    Q_OBJECT
public:
    AlertsStaleNotice(std::function<void()> onRetry, QWidget *parent = nullptr);
    void set(const QString &failure, const QString &note, double margin);
    QString failureText() const;
    QString noteText() const;
    SolvaneControl *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_failure;
    QLabel *m_note;
    SolvaneControl *m_retry;
    double m_margin = 16;
};

// The still placeholder while the alerts load for the first time.
class AlertsSkeleton : public ThemedWidget {
    Q_OBJECT
public:
    explicit AlertsSkeleton(double inset, QWidget *parent = nullptr);
    void setInset(double inset);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void place();

    double m_inset;
    QList<QWidget *> m_boxes; // keyed markers of the blocks, for tests
};

} // namespace vo::alert_screens
