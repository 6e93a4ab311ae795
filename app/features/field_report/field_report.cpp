/*
 * Turns reports, receipts and status answers into JSON and back, and maps their enumerations to
 * wire strings. FieldReport leads both ways: its toJson calls those of the app, session and page,
 * the page calls its panels, and fromJson descends along the same path. Trail and failure entries
 * write themselves through their own toJson, while their readers stand here. The keys are literals
 * repeated in writer and reader, so a renamed key has to change in both or the value is lost on
 * the way back.
 */
#include "app/features/field_report/field_report.h"

#include "app/domain/entities/inert_text.h"
#include "app/features/field_report/report_json.h"
#include "lib/json/reader.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace vo {

using namespace reportjson;

namespace {

std::optional<QString> textIn(const boost::json::object &o, std::string_view key)
{
    return textOrNone(member(o, key));
}

// A missing value and one that integerish cannot read end alike, as the fallback. Callers that
// must tell "absent" from 0 call integerish themselves and keep the optional.
qint64 integerIn(const boost::json::object &o, std::string_view key, qint64 fallback = 0)
{
    return integerish(member(o, key)).value_or(fallback);
}

boost::json::value stringArray(const QStringList &items)
{
    boost::json::array out;
    out.reserve(size_t(items.size()));
    for (const QString &s : items)
        out.push_back(textValue(s));
    return out;
}

// Items that are not strings are dropped, not replaced, so ["a", 3, "b"] gives two items and an
// item's position need not be its position in the JSON. A missing key or a value that is no array
// gives an empty list.
QStringList stringsIn(const boost::json::object &o, std::string_view key)
{
    QStringList out;
    const boost::json::value *v = member(o, key);
    if (!v || !v->is_array())
        return out;
    for (const boost::json::value &item : v->get_array())
        if (item.is_string())
            out << json::toQString(item.get_string());
    return out;
}

// The same rule for lists of objects: of [{}, null, {}] the two objects are read and the null is
// skipped. The reader is given the JSON value, not the object inside it, because the fromJson
// functions take a value.
template <typename T, typename F>
std::vector<T> objectsIn(const boost::json::object &o, std::string_view key, F &&read)
{
    std::vector<T> out;
    const boost::json::value *v = member(o, key);
    if (!v || !v->is_array())
        return out;
    for (const boost::json::value &item : v->get_array())
        if (item.is_object())
            out.push_back(read(item));
    return out;
}

} // namespace

// The switch has no default, so a compiler that warns about unhandled members points here when one
// is added. Until such a member gets its case it is written as "other".
QString reportCategoryWire(ReportCategory category)
{
    switch (category) {
    case ReportCategory::wrongReading:
        return QStringLiteral("wrong_reading");
    case ReportCategory::wontLoad:
        return QStringLiteral("wont_load");
    case ReportCategory::other:
        break;
    }
    return QStringLiteral("other");
}

// Words for display. reportCategoryFromWire compares with the wire strings and not with these, so
// rewording a label does not change how a report is read.
QString reportCategoryLabel(ReportCategory category)
{
    switch (category) {
    case ReportCategory::wrongReading:
        return QStringLiteral("Wrong reading");
    case ReportCategory::wontLoad:
        return QStringLiteral("Won't load");
    case ReportCategory::other:
        break;
    }
    return QStringLiteral("Other");
}

ReportCategory reportCategoryFromWire(const QString &wire)
{
    // The inverse is found by trying the writer on each candidate, so the strings stand in one
    // place. The member other is missing from the list because it is also the fallback. A new
    // category must be added here, or its wire string is read back as other. The comparison heeds
    // case: "wont_load" matches, "Wont_Load" does not.
    for (ReportCategory c : {ReportCategory::wrongReading, ReportCategory::wontLoad})
        if (wire == reportCategoryWire(c))
            return c;
    return ReportCategory::other;
}

QString reportPanelStateWire(ReportPanelState state)
{
    switch (state) {
    case ReportPanelState::ok:
        return QStringLiteral("ok");
    case ReportPanelState::error:
        return QStringLiteral("error");
    case ReportPanelState::nodata:
        return QStringLiteral("nodata");
    case ReportPanelState::loading:
        break;
    }
    return QStringLiteral("loading");
}

ReportPanelState reportPanelStateFromWire(const QString &wire)
{
    // The same search as for categories; loading is left out because the fallback returns it
    // anyway.
    for (ReportPanelState s : {ReportPanelState::ok, ReportPanelState::error, ReportPanelState::nodata})
        if (wire == reportPanelStateWire(s))
            return s;
    return ReportPanelState::loading;
}

QString reportThresholdStateWire(ReportThresholdState state)
{
    switch (state) {
    case ReportThresholdState::warning:
        return QStringLiteral("warning");
    case ReportThresholdState::critical:
        return QStringLiteral("critical");
    case ReportThresholdState::ok:
        break;
    }
    return QStringLiteral("ok");
}

// This reader has no fallback member: an unknown word stays absent instead of passing for ok. For
// that reason all three members are in the list, ok included.
std::optional<ReportThresholdState> reportThresholdStateFromWire(const QString &wire)
{
    for (ReportThresholdState s :
         {ReportThresholdState::ok, ReportThresholdState::warning, ReportThresholdState::critical})
        if (wire == reportThresholdStateWire(s))
            return s;
    return std::nullopt;
}

// ---- app ---------------------------------------------------------------------

boost::json::object ReportApp::toJson() const
{
    boost::json::object o;
    o["version"] = textValue(version);
    o["build"] = textValue(build);
    o["flavor"] = textValue(flavor);
    o["platform"] = textValue(platform);
    o["shorebirdPatch"] = optionalInteger(shorebirdPatch);
    o["shorebirdTrack"] = optionalText(shorebirdTrack);
    o["deviceId"] = textValue(deviceId);
    o["locale"] = textValue(locale);
    o["timeZoneOffsetMinutes"] = timeZoneOffsetMinutes;
    o["appearance"] = textValue(appearance);
    o["wallMount"] = wallMount;
    o["reduceMotion"] = reduceMotion;
    o["screenWidth"] = numberValue(screenWidth);
    o["screenHeight"] = numberValue(screenHeight);
    o["devicePixelRatio"] = numberValue(devicePixelRatio);
    o["textScale"] = numberValue(textScale);
    o["uptimeSeconds"] = uptimeSeconds;
    return o;
}

ReportApp ReportApp::fromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    ReportApp a;
    a.version = text(member(o, "version"));
    a.build = text(member(o, "build"));
    a.flavor = text(member(o, "flavor"));
    a.platform = text(member(o, "platform"));
    a.shorebirdPatch = integerish(member(o, "shorebirdPatch"));
    a.shorebirdTrack = textIn(o, "shorebirdTrack");
    a.deviceId = text(member(o, "deviceId"));
    a.locale = text(member(o, "locale"));
    a.timeZoneOffsetMinutes = integerIn(o, "timeZoneOffsetMinutes");
    a.appearance = text(member(o, "appearance"));
    a.wallMount = exactlyTrue(member(o, "wallMount"));
    a.reduceMotion = exactlyTrue(member(o, "reduceMotion"));
    a.screenWidth = numberish(member(o, "screenWidth")).value_or(0);
    a.screenHeight = numberish(member(o, "screenHeight")).value_or(0);
    // The two ratios fall back to 1, the struct's own default, and not to 0 as the screen sizes
    // do: a ratio of 1 leaves a size as it is, while 0 would wipe it out.
    a.devicePixelRatio = numberish(member(o, "devicePixelRatio")).value_or(1);
    a.textScale = numberish(member(o, "textScale")).value_or(1);
    a.uptimeSeconds = integerIn(o, "uptimeSeconds");
    return a;
}

// ---- session -----------------------------------------------------------------

boost::json::object ReportSession::toJson() const
{
    boost::json::object o;
    o["role"] = optionalText(role);
    o["superAdmin"] = superAdmin;
    o["entitledSites"] = stringArray(entitledSites);
    o["siteName"] = optionalText(siteName);
    o["connection"] = textValue(connection);
    o["dataAgeSeconds"] = optionalInteger(dataAgeSeconds);
    o["pushRegistration"] = textValue(pushRegistration);
    o["notificationPermission"] = textValue(notificationPermission);
    return o;
}

ReportSession ReportSession::fromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    ReportSession s;
    s.role = textIn(o, "role");
    s.superAdmin = exactlyTrue(member(o, "superAdmin"));
    s.entitledSites = stringsIn(o, "entitledSites");
    s.siteName = textIn(o, "siteName");
    s.connection = text(member(o, "connection"));
    s.dataAgeSeconds = integerish(member(o, "dataAgeSeconds"));
    s.pushRegistration = text(member(o, "pushRegistration"));
    s.notificationPermission = text(member(o, "notificationPermission"));
    return s;
}

// ---- panel -------------------------------------------------------------------

boost::json::object ReportPanel::toJson() const
{
    boost::json::object o;
    o["panelId"] = panelId;
    o["title"] = textValue(title);
    o["type"] = textValue(type);
    o["onScreen"] = onScreen;
    o["state"] = textValue(reportPanelStateWire(state));
    o["error"] = optionalText(error);
    o["fromMs"] = fromMs;
    o["toMs"] = toMs;
    o["intervalMs"] = intervalMs;
    o["seriesCount"] = seriesCount;
    o["pointCount"] = pointCount;
    o["lastValue"] = optionalNumber(lastValue);
    o["minValue"] = optionalNumber(minValue);
    o["maxValue"] = optionalNumber(maxValue);
    o["lastText"] = optionalText(lastText);
    o["minText"] = optionalText(minText);
    o["maxText"] = optionalText(maxText);
    o["unit"] = optionalText(unit);
    // The optional is tested before it is dereferenced, and a panel without a threshold state
    // still carries the key, with null. A written "ok" therefore differs from no state at all.
    o["thresholdState"] =
        thresholdState ? textValue(reportThresholdStateWire(*thresholdState)) : boost::json::value(nullptr);
    o["servedFromCache"] = servedFromCache;
    o["cacheAgeSeconds"] = optionalInteger(cacheAgeSeconds);
    o["queryMs"] = optionalInteger(queryMs);
    return o;
}

ReportPanel ReportPanel::fromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    ReportPanel p;
    p.panelId = integerIn(o, "panelId");
    p.title = text(member(o, "title"));
    p.type = text(member(o, "type"));
    p.onScreen = exactlyTrue(member(o, "onScreen"));
    p.state = reportPanelStateFromWire(text(member(o, "state")));
    p.error = textIn(o, "error");
    p.fromMs = integerIn(o, "fromMs");
    p.toMs = integerIn(o, "toMs");
    p.intervalMs = integerIn(o, "intervalMs");
    p.seriesCount = integerIn(o, "seriesCount");
    p.pointCount = integerIn(o, "pointCount");
    p.lastValue = numberish(member(o, "lastValue"));
    p.minValue = numberish(member(o, "minValue"));
    p.maxValue = numberish(member(o, "maxValue"));
    p.lastText = textIn(o, "lastText");
    p.minText = textIn(o, "minText");
    p.maxText = textIn(o, "maxText");
    p.unit = textIn(o, "unit");
    // A word outside the three wire strings leaves the state absent, whereas the panel's own state
    // above falls back to loading.
    p.thresholdState = reportThresholdStateFromWire(text(member(o, "thresholdState")));
    p.servedFromCache = exactlyTrue(member(o, "servedFromCache"));
    p.cacheAgeSeconds = integerish(member(o, "cacheAgeSeconds"));
    p.queryMs = integerish(member(o, "queryMs"));
    return p;
}

// Flattens a trace into the report's form: range, timing and cache facts come from the trace
// itself, counts, values and texts from its summary. Whether the panel was on screen, and the
// moment its age is measured against, come from the caller.
ReportPanel toReportPanel(const PanelTrace &trace, const QDateTime &capturedAt, bool onScreen)
{
    ReportPanel p;
    p.panelId = trace.panelId;
    p.title = trace.title;
    p.type = trace.panelType;
    p.onScreen = onScreen;
    p.state = trace.state;
    p.error = trace.error;
    p.fromMs = trace.rangeFromMs;
    p.toMs = trace.rangeToMs;
    p.intervalMs = trace.intervalMs;
    p.seriesCount = trace.summary.seriesCount;
    p.pointCount = trace.summary.pointCount;
    p.lastValue = trace.summary.lastValue;
    p.minValue = trace.summary.minValue;
    p.maxValue = trace.summary.maxValue;
    p.lastText = trace.summary.lastText;
    p.minText = trace.summary.minText;
    p.maxText = trace.summary.maxText;
    p.unit = trace.summary.unit;
    p.thresholdState = trace.summary.thresholdState;
    p.servedFromCache = trace.servedFromCache;
    // Only a cached result with a valid fetch time has an age; otherwise it stays absent, which is
    // not the same as 0 seconds. Fetched at 12:00:00 and captured at 12:01:30 gives 90. A fetch
    // time later than the capture gives a negative number, as secsTo keeps the sign.
    if (trace.servedFromCache && trace.fetchedAt && trace.fetchedAt->isValid())
        p.cacheAgeSeconds = trace.fetchedAt->secsTo(capturedAt);
    p.queryMs = trace.queryMs;
    return p;
}

// ---- page --------------------------------------------------------------------

boost::json::object ReportPage::toJson() const
{
    boost::json::object o;
    o["route"] = textValue(route);
    o["tab"] = optionalText(tab);
    o["secondsOnPage"] = secondsOnPage;
    o["dashboardUid"] = optionalText(dashboardUid);
    o["dashboardTitle"] = optionalText(dashboardTitle);
    o["dashboardVersion"] = optionalInteger(dashboardVersion);
    o["fromMs"] = fromMs;
    o["toMs"] = toMs;
    // The list of pairs becomes one object. Boost's object iterates in the order of insertion, so
    // the dashboard's order is kept when the report is read back. A name that occurs twice ends up
    // once, at its first place and with its last value, because the second assignment overwrites
    // the first.
    boost::json::object vars;
    for (const auto &[name, value] : variables)
        vars[json::fromQString(name)] = textValue(value);
    o["variables"] = std::move(vars);
    o["suspectPanelId"] = optionalInteger(suspectPanelId);
    boost::json::array panelList;
    panelList.reserve(panels.size());
    for (const ReportPanel &p : panels)
        panelList.push_back(p.toJson());
    o["panels"] = std::move(panelList);
    return o;
}

ReportPage ReportPage::fromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    ReportPage p;
    p.route = text(member(o, "route"));
    p.tab = textIn(o, "tab");
    p.secondsOnPage = integerIn(o, "secondsOnPage");
    p.dashboardUid = textIn(o, "dashboardUid");
    p.dashboardTitle = textIn(o, "dashboardTitle");
    p.dashboardVersion = integerish(member(o, "dashboardVersion"));
    p.fromMs = integerIn(o, "fromMs");
    p.toMs = integerIn(o, "toMs");
    // Variables with a value that is no string are skipped: {"site": "A", "line": 5} gives the
    // single pair site and A.
    for (const auto &entry : objectOr(member(o, "variables")))
        if (entry.value().is_string())
            p.variables.append({json::toQString(entry.key()), json::toQString(entry.value().get_string())});
    // The id is not compared with the panels read below, so code that looks the panel up has to
    // expect finding none.
    p.suspectPanelId = integerish(member(o, "suspectPanelId"));
    p.panels = objectsIn<ReportPanel>(o, "panels",
                                      [](const boost::json::value &v) { return ReportPanel::fromJson(v); });
    return p;
}

// ---- trail and failures ------------------------------------------------------

TrailEntry trailEntryFromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    // Filled by position, so the order here has to follow the order of TrailEntry's own members:
    // the route, then the time.
    return {text(member(o, "route")), integerIn(o, "atMs")};
}

RecentFailure recentFailureFromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    RecentFailure f;
    f.method = text(member(o, "method"));
    f.url = text(member(o, "url"));
    // Without a readable number the status keeps the value a new RecentFailure starts with.
    if (const auto status = integerish(member(o, "status")))
        f.status = int(*status);
    f.message = textIn(o, "message");
    // An entry stands for at least one failure, so a missing count, 0 and -4 all become 1. The
    // upper bound is applied while the number still has 64 bits: 5,000,000,000 becomes
    // 2,147,483,647 where int has 32 bits, and the cast that follows cannot change the value.
    f.count = int(std::clamp<qint64>(integerIn(o, "count", 1), 1, std::numeric_limits<int>::max()));
    f.atMs = integerIn(o, "atMs");
    return f;
}

// ---- report ------------------------------------------------------------------

boost::json::object FieldReport::toJson(bool includeScreenshot) const
{
    boost::json::object o;
    o["reportId"] = textValue(reportId);
    o["category"] = textValue(reportCategoryWire(category));
    o["message"] = textValue(message);
    o["capturedAt"] = instantValue(capturedAt);
    o["slug"] = optionalText(slug);
    o["app"] = app.toJson();
    o["session"] = session.toJson();
    o["page"] = page.toJson();
    boost::json::array trailList;
    for (const TrailEntry &t : trail)
        trailList.push_back(t.toJson());
    o["trail"] = std::move(trailList);
    boost::json::array failures;
    for (const RecentFailure &f : recentFailures)
        failures.push_back(f.toJson());
    o["recentFailures"] = std::move(failures);
    o["logTail"] = stringArray(logTail);
    // Base64 takes four characters for three bytes, so a picture of 1,500,000 bytes adds 2,000,000
    // characters to the body. The key is written in both branches: null stands for a picture left
    // out by the caller as well as for one that was never there.
    if (includeScreenshot && screenshot)
        o["screenshotPng"] = boost::json::string(screenshot->toBase64().toStdString());
    else
        o["screenshotPng"] = nullptr;
    return o;
}

FieldReport FieldReport::fromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    FieldReport r;
    r.reportId = text(member(o, "reportId"));
    r.category = reportCategoryFromWire(text(member(o, "category")));
    r.message = text(member(o, "message"));
    r.capturedAt = instant(member(o, "capturedAt"));
    r.slug = textIn(o, "slug");
    // Stands in for a missing part, so that each nested reader still gets a value to read from. It
    // is static because the lambda returns a reference, which would dangle if it pointed to a
    // local of the lambda.
    static const boost::json::value kNone;
    const auto part = [&](std::string_view key) -> const boost::json::value & {
        const boost::json::value *v = member(o, key);
        return v ? *v : kNone;
    };
    r.app = ReportApp::fromJson(part("app"));
    r.session = ReportSession::fromJson(part("session"));
    r.page = ReportPage::fromJson(part("page"));
    r.trail = objectsIn<TrailEntry>(o, "trail", trailEntryFromJson);
    r.recentFailures = objectsIn<RecentFailure>(o, "recentFailures", recentFailureFromJson);
    r.logTail = stringsIn(o, "logTail");
    // Reads back what toJson wrote as base64; in a report written without its screenshot the key
    // holds null.
    r.screenshot = base64Bytes(member(o, "screenshotPng"));
    return r;
}

// Works on a copy: the captured report stays as it was, so it can be combined again with another
// category or other words after a failed attempt.
FieldReport FieldReport::withUserInput(ReportCategory newCategory, const QString &newMessage) const
{
    FieldReport r = *this;
    r.category = newCategory;
    r.message = newMessage;
    return r;
}

// Everything but the picture is carried over. The old bytes are not duplicated for this, since a
// QByteArray shares its data until one of the copies is written to.
FieldReport FieldReport::withScreenshot(std::optional<QByteArray> bytes) const
{
    FieldReport r = *this;
    r.screenshot = std::move(bytes);
    return r;
}

// ---- answers -----------------------------------------------------------------

boost::json::object ReportReceipt::toJson() const
{
    boost::json::object o;
    o["reportId"] = textValue(reportId);
    o["taskNumber"] = optionalInteger(taskNumber);
    o["humanId"] = optionalText(humanId);
    o["slackPosted"] = slackPosted;
    o["duplicate"] = duplicate;
    return o;
}

// No member is required: an answer that lacks some still gives a receipt, and what an absent task
// number or id means is left to the caller.
ReportReceipt ReportReceipt::fromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    ReportReceipt r;
    r.reportId = text(member(o, "reportId"));
    r.taskNumber = integerish(member(o, "taskNumber"));
    r.humanId = textIn(o, "humanId");
    r.slackPosted = exactlyTrue(member(o, "slackPosted"));
    r.duplicate = exactlyTrue(member(o, "duplicate"));
    return r;
}

boost::json::object ReportStatus::toJson() const
{
    boost::json::object o;
    o["reportId"] = textValue(reportId);
    o["humanId"] = optionalText(humanId);
    o["taskNumber"] = optionalInteger(taskNumber);
    o["category"] = textValue(reportCategoryWire(category));
    o["message"] = textValue(message);
    o["statusName"] = optionalText(statusName);
    o["statusCategory"] = optionalText(statusCategory);
    o["createdAt"] = instantValue(createdAt);
    return o;
}

ReportStatus ReportStatus::fromJson(const boost::json::value &json)
{
    const boost::json::object &o = objectOr(&json);
    ReportStatus s;
    s.reportId = text(member(o, "reportId"));
    s.humanId = textIn(o, "humanId");
    s.taskNumber = integerish(member(o, "taskNumber"));
    s.category = reportCategoryFromWire(text(member(o, "category")));
    // The message and the status name go through withInertDirections on the way in, and toJson
    // writes them in that form. A status that is read and written again can therefore differ from
    // the JSON it came from in these two texts.
    s.message = withInertDirections(text(member(o, "message")));
    s.statusName = withInertDirections(textIn(o, "statusName"));
    s.statusCategory = textIn(o, "statusCategory");
    s.createdAt = instant(member(o, "createdAt"));
    return s;
}

// Draws 128 random bits, overwrites the six that a version 4 UUID fixes, and prints the rest as
// they came, which leaves 122 random bits.
QString newReportId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    unsigned char bytes[16];
    // Each word gives four bytes, the lowest first: byte 5 is bits 8 to 15 of word 1, as 5 / 4 is
    // 1 and 5 % 4 is 1. Shifting, unlike copying the memory, gives the same result whatever the
    // machine's byte order.
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    // The version stands in the upper half of byte 6: 0xB7 becomes 0x47, so the third group starts
    // with 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The variant is the top two bits of byte 8, set to 10: 0xE5 becomes 0x25 and then 0xA5. The
    // fourth group therefore starts with 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // Sixteen bytes give 32 digits in lower case, cut below into groups of 8, 4, 4, 4 and 12. Byte
    // 6 is digits 12 and 13, the start of the third group, and byte 8 is digits 16 and 17, the
    // start of the fourth.
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(bytes), 16).toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20, 12));
}

} // namespace vo
