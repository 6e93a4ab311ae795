#pragma once

// A field report: the user's category and words, and a snapshot of the
// application at the moment the report was started (app and device facts, the
// user's standing, the page with its panels, the route trail, recent failed
// requests, a redacted log tail and a PNG screenshot). Plain immutable values
// with their JSON form: the body of "/me/reports" and the payload the outbox
// keeps. Every reader is lenient; none throws on a wrong or missing value.

#include "app/core/observability/failure_log.h"
#include "app/core/observability/panel_trace.h"
#include "app/core/observability/route_trail.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vo {

enum class ReportCategory { wrongReading, wontLoad, other };
QString reportCategoryWire(ReportCategory category);
// "Wrong reading", "Won't load", "Other".
QString reportCategoryLabel(ReportCategory category);
// The member of that wire string; other for anything else.
ReportCategory reportCategoryFromWire(const QString &wire);

QString reportPanelStateWire(ReportPanelState state);
// loading for anything but a wire string.
ReportPanelState reportPanelStateFromWire(const QString &wire);
QString reportThresholdStateWire(ReportThresholdState state);
std::optional<ReportThresholdState> reportThresholdStateFromWire(const QString &wire);

struct ReportApp {
    QString version;
    QString build;
    QString flavor;   // "prod" or "beta"
    QString platform; // the operating system's name
    std::optional<qint64> shorebirdPatch;
    std::optional<QString> shorebirdTrack;
    QString deviceId;
    QString locale;
    qint64 timeZoneOffsetMinutes = 0;
    QString appearance;
    bool wallMount = false;
    bool reduceMotion = false;
    double screenWidth = 0;
    double screenHeight = 0;
    double devicePixelRatio = 1;
    double textScale = 1;
    qint64 uptimeSeconds = 0;

    boost::json::object toJson() const;
    static ReportApp fromJson(const boost::json::value &json);
    bool operator==(const ReportApp &) const = default;
};

struct ReportSession {
    std::optional<QString> role;
    bool superAdmin = false;
    QStringList entitledSites;
    std::optional<QString> siteName;
    QString connection;
    std::optional<qint64> dataAgeSeconds;
    QString pushRegistration;
    QString notificationPermission;

    boost::json::object toJson() const;
    static ReportSession fromJson(const boost::json::value &json);
    bool operator==(const ReportSession &) const = default;
};

struct ReportPanel {
    qint64 panelId = 0;
    QString title;
    QString type;
    bool onScreen = false;
    ReportPanelState state = ReportPanelState::loading;
    std::optional<QString> error;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    qint64 intervalMs = 0;
    qint64 seriesCount = 0;
    qint64 pointCount = 0;
    std::optional<double> lastValue;
    std::optional<double> minValue;
    std::optional<double> maxValue;
    std::optional<QString> lastText;
    std::optional<QString> minText;
    std::optional<QString> maxText;
    std::optional<QString> unit;
    std::optional<ReportThresholdState> thresholdState;
    bool servedFromCache = false;
    std::optional<qint64> cacheAgeSeconds;
    std::optional<qint64> queryMs;

    boost::json::object toJson() const;
    static ReportPanel fromJson(const boost::json::value &json);
    bool operator==(const ReportPanel &) const = default;
};

// The report's form of a panel's latest trace at the capture time.
ReportPanel toReportPanel(const PanelTrace &trace, const QDateTime &capturedAt, bool onScreen);

struct ReportPage {
    QString route;
    std::optional<QString> tab;
    qint64 secondsOnPage = 0;
    std::optional<QString> dashboardUid;
    std::optional<QString> dashboardTitle;
    std::optional<qint64> dashboardVersion;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    QList<QPair<QString, QString>> variables; // in the dashboard's order
    std::optional<qint64> suspectPanelId;
    std::vector<ReportPanel> panels;

    boost::json::object toJson() const;
    static ReportPage fromJson(const boost::json::value &json);
    bool operator==(const ReportPage &) const = default;
};

TrailEntry trailEntryFromJson(const boost::json::value &json);
RecentFailure recentFailureFromJson(const boost::json::value &json);

struct FieldReport {
    QString reportId;
    ReportCategory category = ReportCategory::other;
    QString message;
    QDateTime capturedAt;
    std::optional<QString> slug;
    ReportApp app;
    ReportSession session;
    ReportPage page;
    std::vector<TrailEntry> trail;
    std::vector<RecentFailure> recentFailures;
    QStringList logTail;
    std::optional<QByteArray> screenshot; // PNG bytes

    // Without the screenshot "screenshotPng" is null.
    boost::json::object toJson(bool includeScreenshot = true) const;
    static FieldReport fromJson(const boost::json::value &json);
    FieldReport withUserInput(ReportCategory newCategory, const QString &newMessage) const;
    // Absent bytes remove the screenshot.
    FieldReport withScreenshot(std::optional<QByteArray> bytes) const;
    bool operator==(const FieldReport &) const = default;
};

// The backend's answer to a submission.
struct ReportReceipt {
    QString reportId;
    std::optional<qint64> taskNumber;
    std::optional<QString> humanId;
    bool slackPosted = false;
    bool duplicate = false;

    boost::json::object toJson() const;
    static ReportReceipt fromJson(const boost::json::value &json);
    bool operator==(const ReportReceipt &) const = default;
};

// One of the user's filed reports, as the tracker sees it now.
struct ReportStatus {
    QString reportId;
    std::optional<QString> humanId;
    std::optional<qint64> taskNumber;
    ReportCategory category = ReportCategory::other;
    QString message;
    std::optional<QString> statusName;
    std::optional<QString> statusCategory;
    QDateTime createdAt;

    boost::json::object toJson() const;
    static ReportStatus fromJson(const boost::json::value &json);
    bool operator==(const ReportStatus &) const = default;
};

// A random (version 4) UUID in lower case from the platform's secure random source.
QString newReportId();

} // namespace vo
