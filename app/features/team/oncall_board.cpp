/*
 * Turns the JSON document describing one client's on-call set-up into an OnCallBoard, and puts
 * parts of it into words for the screens. OnCallBoard::fromJson is the way in: it first decides
 * whether the document may be believed at all, then reads the lists through boardRecords, which
 * calls each record's own tryFromJson and drops the elements that lack a required field. Missing
 * optional fields get a default or stay empty, so one poor record does not cost the rest of the
 * board. Two lists are stricter, the coverage verdicts and the handoff times of a rotation: a
 * value of the wrong shape there throws OnCallBoardShapeError. The describing and searching
 * methods work on the filled records and read no JSON.
 */
#include "app/features/team/oncall_board.h"

#include "app/domain/entities/inert_text.h"
#include "app/features/alerts/alert.h"
#include "app/features/team/oncall_time.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

namespace vo {

namespace {

// Null when the key is absent. A key holding JSON null still gives a pointer, so callers test the
// type as well. The pointer leads into the parsed document and lasts no longer than it.
const boost::json::value *boardMember(const boost::json::object &o, std::string_view key)
{
    return o.if_contains(key);
}

// A string trimmed; anything else is the empty text.
QString boardText(const boost::json::value *v)
{
    if (!v || !v->is_string())
        return {};
    // Trimming makes a text of blanks empty, so the required-field checks below treat "  " just
    // like a missing field.
    return json::toQString(v->get_string()).trimmed();
}

QString boardText(const boost::json::object &o, std::string_view key)
{
    return boardText(boardMember(o, key));
}

// None is passed on to the caller, who decides what it means: a participant without a position is
// dropped, while a board without "days" gets 0.
std::optional<qint64> boardWhole(const boost::json::object &o, std::string_view key)
{
    return json::Reader(boardMember(o, key), std::string(key)).wholeNumber();
}

// Accepts a JSON boolean and nothing else: 1 or "true" gives none. Returning an optional lets each
// caller pick its own default, which differs from field to field (false for "live", true for
// "opaque").
std::optional<bool> boardFlag(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = boardMember(o, key);
    if (!v || !v->is_bool())
        return std::nullopt;
    return v->get_bool();
}

// The elements that are objects, in order; anything but a list is empty.
std::vector<const boost::json::object *> boardObjects(const boost::json::value *v)
{
    // These pointers borrow from the document too, so the result is for use while that is still
    // alive.
    std::vector<const boost::json::object *> out;
    if (!v || !v->is_array())
        return out;
    for (const boost::json::value &e : v->get_array())
        if (e.is_object())
            out.push_back(&e.get_object());
    return out;
}

// The string elements trimmed, blank ones dropped; anything but a list is empty.
QStringList boardTexts(const boost::json::value *v)
{
    QStringList out;
    if (!v || !v->is_array())
        return out;
    for (const boost::json::value &e : v->get_array())
        if (e.is_string())
            if (QString t = json::toQString(e.get_string()).trimmed(); !t.isEmpty())
                out << t;
    return out;
}

// T needs a static tryFromJson that returns an optional. Elements it refuses are left out and the
// others keep their order. An exception from T passes straight through, which is how a misshapen
// handoff list inside one rotation reaches the caller of OnCallBoard::fromJson.
template <typename T> std::vector<T> boardRecords(const boost::json::value *v)
{
    std::vector<T> out;
    if (!v || !v->is_array())
        return out;
    for (const boost::json::value &e : v->get_array())
        if (std::optional<T> r = T::tryFromJson(e))
            out.push_back(std::move(*r));
    return out;
}

// A value that must be a list when it is there at all.
void boardRequireListOrAbsent(const boost::json::value *v, const char *what)
{
    // JSON null counts as absent here. An object, text, number or boolean throws, with the field's
    // name in the message, because reading it as an empty list would look like "nothing to
    // report".
    if (v && !v->is_null() && !v->is_array())
        throw OnCallBoardShapeError(std::string(what) + ": expected a list");
}

// None both when the key is absent and when its value cannot be read, so callers cannot tell these
// two apart.
std::optional<Deletable> boardDeletableAt(const boost::json::object &o)
{
    const boost::json::value *v = boardMember(o, "deletable");
    return v ? Deletable::tryFromJson(*v) : std::nullopt;
}

// Gives a record something to show when it has no label. Callers have already refused an empty id,
// so the result is not empty.
QString boardOrId(const QString &label, const QString &id)
{
    return label.isEmpty() ? id : label;
}

} // namespace

// The match is exact: case counts and, unlike the fields read through boardText, blanks around the
// word are not trimmed. An unlisted word gives none, which is not the same as the state "unknown"
// that can itself be sent.
std::optional<PushState> pushStateTryParse(const boost::json::value *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const std::string_view s = value->get_string();
    if (s == "receiving")
        return PushState::receiving;
    if (s == "muted")
        return PushState::muted;
    if (s == "no_device")
        return PushState::noDevice;
    if (s == "unknown")
        return PushState::unknown;
    if (s == "demo_account")
        return PushState::demoAccount;
    return std::nullopt;
}

std::optional<RotationCadence> rotationCadenceOf(const QString &text)
{
    // Compares against rotationCadenceWire rather than a second table, so the spelling is kept in
    // one place. A new cadence has to be added to this list as well, or its text will not be
    // recognised.
    for (RotationCadence c :
         {RotationCadence::hourly, RotationCadence::daily, RotationCadence::weekly, RotationCadence::monthly})
        if (rotationCadenceWire(c) == text)
            return c;
    return std::nullopt;
}

QString rotationCadenceWire(RotationCadence cadence)
{
    switch (cadence) {
    case RotationCadence::hourly:
        return QStringLiteral("hourly");
    case RotationCadence::daily:
        return QStringLiteral("daily");
    case RotationCadence::weekly:
        return QStringLiteral("weekly");
    case RotationCadence::monthly:
        // Monthly leaves the switch for the return below it, so the function has a return on each
        // path while the switch still names the cadences one by one.
        break;
    }
    return QStringLiteral("monthly");
}

QString rotationCadenceLabel(RotationCadence cadence)
{
    QString wire = rotationCadenceWire(cadence);
    // Indexing the first letter needs a text that is not empty, which rotationCadenceWire
    // guarantees. "weekly" becomes "Weekly".
    wire[0] = wire[0].toUpper();
    return wire;
}

// The singular noun. describeCadence adds the "s" itself, so a unit with an irregular plural would
// not fit here.
QString rotationCadenceUnit(RotationCadence cadence)
{
    switch (cadence) {
    case RotationCadence::hourly:
        return QStringLiteral("hour");
    case RotationCadence::daily:
        return QStringLiteral("day");
    case RotationCadence::weekly:
        return QStringLiteral("week");
    case RotationCadence::monthly:
        break;
    }
    return QStringLiteral("month");
}

CoverageCode coverageCodeOf(const QString &text)
{
    static const std::pair<const char *, CoverageCode> codes[] = {
        {"chain_empty", CoverageCode::chainEmpty},
        {"step_reaches_nobody", CoverageCode::stepReachesNobody},
        {"schedule_empty", CoverageCode::scheduleEmpty},
        {"no_one_on_call", CoverageCode::noOneOnCall},
        {"person_on_call_unreachable", CoverageCode::personOnCallUnreachable},
        {"method_pending_never_verified", CoverageCode::methodPendingNeverVerified},
    };
    for (const auto &[wire, code] : codes)
        if (text == QLatin1String(wire))
            return code;
    // An unlisted code still gives a verdict. CoverageVerdict keeps the text as sent in codeText,
    // so nothing is lost by the mapping.
    return CoverageCode::unrecognised;
}

std::optional<QDateTime> parseIsoUtc(const boost::json::value *value)
{
    // A missing, non-text or blank value ends as none before the parser is asked. The Zoneless
    // argument below settles how a text that names no time zone is taken.
    const QString t = boardText(value);
    if (t.isEmpty())
        return std::nullopt;
    return wiretime::parseIsoInstant(t, wiretime::Zoneless::localTime);
}

QString weekdayShort(const QString &key)
{
    static const std::pair<const char *, const char *> days[] = {
        {"sun", "Sun"}, {"mon", "Mon"}, {"tue", "Tue"}, {"wed", "Wed"},
        {"thu", "Thu"}, {"fri", "Fri"}, {"sat", "Sat"},
    };
    for (const auto &[k, word] : days)
        if (key == QLatin1String(k))
            return QString::fromLatin1(word);
    // A key outside the table is shown as it came. The match is case-sensitive, so "Monday" stays
    // "Monday" and "mon" becomes "Mon".
    return key;
}

namespace oncall {

QString channelLabel(const QString &kind)
{
    // Only the comparison uses lower case: "SMS" gives "text message", while an unlisted kind is
    // returned below with its own capitals.
    const QString k = kind.toLower();
    if (k == QLatin1String("sms"))
        return QStringLiteral("text message");
    if (k == QLatin1String("voice"))
        return QStringLiteral("phone call");
    if (k == QLatin1String("email"))
        return QStringLiteral("email");
    if (k == QLatin1String("push") || k == QLatin1String("webhook"))
        return QStringLiteral("this app");
    if (k == QLatin1String("slack") || k == QLatin1String("slack_dm"))
        return QStringLiteral("Slack");
    return kind;
}

} // namespace oncall

// ---- people ---------------------------------------------------------------

std::optional<BoardPerson> BoardPerson::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    BoardPerson p;
    p.goalertUserId = boardText(o, "goalertUserId");
    const std::optional<bool> reachable = boardFlag(o, "reachable");
    const std::optional<bool> onCall = boardFlag(o, "onCall");
    // Both flags must be present. A person whose reachability or duty is not stated is left out
    // rather than shown with a guessed "no".
    if (p.goalertUserId.isEmpty() || !reachable || !onCall)
        return std::nullopt;
    p.reachable = *reachable;
    p.onCall = *onCall;
    // The label is passed through withInertDirections, but the id that stands in for it is used as
    // it came, since it has to match ids elsewhere on the board.
    p.label = boardOrId(withInertDirections(boardText(o, "label")), p.goalertUserId);
    if (QString email = boardText(o, "email"); !email.isEmpty())
        p.email = std::move(email);
    p.channels = boardTexts(boardMember(o, "channels"));
    p.pushState = pushStateTryParse(boardMember(o, "pushState"));
    p.demoAccount = boardFlag(o, "demoAccount").value_or(false);
    return p;
}

// Joins with commas and a final "and": sms, voice and email give "text message, phone call and
// email"; sms alone gives "text message". No channels gives none, so the caller can choose its own
// words for that.
std::optional<QString> BoardPerson::describeChannels() const
{
    if (channels.isEmpty())
        return std::nullopt;
    QStringList labels;
    for (const QString &c : channels)
        labels << oncall::channelLabel(c);
    if (labels.size() == 1)
        return labels.first();
    // takeLast also removes the last label from the list, so the join below covers just the ones
    // before it.
    const QString last = labels.takeLast();
    return labels.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// ---- deletes --------------------------------------------------------------

std::optional<DeleteBlocker> DeleteBlocker::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    // Filled by position, so the order here must follow the order of the members in DeleteBlocker.
    DeleteBlocker b{boardText(o, "kind"), boardText(o, "id"), withInertDirections(boardText(o, "name")),
                    withInertDirections(boardText(o, "detail"))};
    // The name is the one required field, because sentence() is built around it. An empty detail
    // only shortens the wording, and an empty or unlisted kind gets the general sentence.
    if (b.name.isEmpty())
        return std::nullopt;
    return b;
}

// For kind "policy", name "Nights" and detail "step 2" this gives "The Nights escalation policy
// still pages it at step 2." The wording assumes that policies and schedules block a rotation and
// that services block a policy.
QString DeleteBlocker::sentence() const
{
    if (kind == QLatin1String("policy")) {
        if (!detail.isEmpty())
            return QStringLiteral("The ") + name + QStringLiteral(" escalation policy still pages it at ") +
                   detail + u'.';
        return QStringLiteral("The ") + name + QStringLiteral(" escalation policy still pages it.");
    }
    if (kind == QLatin1String("schedule"))
        return QStringLiteral("The ") + name + QStringLiteral(" schedule still includes this rotation.");
    if (kind == QLatin1String("service"))
        return QStringLiteral("The ") + name + QStringLiteral(" service still uses this policy.");
    return name + QStringLiteral(" still depends on this.");
}

std::optional<Deletable> Deletable::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    const std::optional<bool> ok = boardFlag(o, "ok");
    // Without a readable "ok" there is no answer at all. Reading it as yes or no would state
    // something the document did not say.
    if (!ok)
        return std::nullopt;
    return Deletable{*ok, boardRecords<DeleteBlocker>(boardMember(o, "blockedBy"))};
}

// ---- escalation -----------------------------------------------------------

std::optional<ChainTarget> ChainTarget::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    ChainTarget t;
    t.label = withInertDirections(boardText(o, "label"));
    // A target is refused for lack of a label, not of an id: kind and id may both be empty here.
    if (t.label.isEmpty())
        return std::nullopt;
    t.kind = boardText(o, "kind");
    t.id = boardText(o, "id");
    // A target counts as opaque unless the document says otherwise, so silence is not taken for
    // full knowledge. "notPaged" stays an optional, which keeps "not stated" apart from "no".
    t.opaque = boardFlag(o, "opaque").value_or(true);
    t.notPaged = boardFlag(o, "notPaged");
    return t;
}

std::optional<ChainStep> ChainStep::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    ChainStep s;
    s.id = boardText(o, "id");
    // Dropping a step moves the later ones up: since the number is the place in the list, losing
    // the second of three steps makes the third one number 2.
    if (s.id.isEmpty())
        return std::nullopt;
    // "stepNumber" is not read: a step's place in the list is its number.
    s.delayMinutes = boardWhole(o, "delayMinutes");
    s.targets = boardRecords<ChainTarget>(boardMember(o, "targets"));
    s.reaches = boardTexts(boardMember(o, "reaches"));
    // The two flags treat silence differently: reachesNobody falls back to false, while
    // pagesNobody stays none when it is not stated.
    s.reachesNobody = boardFlag(o, "reachesNobody").value_or(false);
    s.pagesNobody = boardFlag(o, "pagesNobody");
    return s;
}

std::optional<ChainPolicy> ChainPolicy::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    ChainPolicy p;
    p.id = boardText(o, "id");
    if (p.id.isEmpty())
        return std::nullopt;
    p.name = boardOrId(withInertDirections(boardText(o, "name")), p.id);
    p.repeat = boardWhole(o, "repeat");
    p.live = boardFlag(o, "live").value_or(false);
    p.fingerprint = boardText(o, "fingerprint");
    p.steps = boardRecords<ChainStep>(boardMember(o, "steps"));
    p.deletable = boardDeletableAt(o);
    p.fixture = boardFlag(o, "fixture").value_or(false);
    return p;
}

// ---- rotations ------------------------------------------------------------

std::optional<RotationParticipant> RotationParticipant::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    RotationParticipant p;
    p.goalertUserId = boardText(o, "goalertUserId");
    const std::optional<qint64> position = boardWhole(o, "position");
    // The position has no default, because a made-up 0 could not be told from a real first place.
    if (p.goalertUserId.isEmpty() || !position)
        return std::nullopt;
    p.position = *position;
    p.label = boardOrId(withInertDirections(boardText(o, "label")), p.goalertUserId);
    return p;
}

std::optional<BoardRotation> BoardRotation::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    BoardRotation r;
    r.id = boardText(o, "id");
    if (r.id.isEmpty())
        return std::nullopt;
    // The text is kept next to the parsed cadence so that describeCadence can still show one this
    // code does not know.
    r.cadenceText = boardText(o, "cadence");
    r.cadence = rotationCadenceOf(r.cadenceText);
    r.name = boardOrId(withInertDirections(boardText(o, "name")), r.id);
    r.timeZone = boardText(o, "timeZone");
    r.shiftLength = boardWhole(o, "shiftLength");
    r.fingerprint = boardText(o, "fingerprint");
    r.participants = boardRecords<RotationParticipant>(boardMember(o, "participants"));
    // An active participant that cannot be read leaves the rotation without one; the rotation
    // itself is kept.
    if (const boost::json::value *active = boardMember(o, "activeParticipant"))
        r.activeParticipant = RotationParticipant::tryFromJson(*active);
    const boost::json::value *handoffs = boardMember(o, "nextHandoffTimes");
    // Only the shape of the whole list is strict. Inside a real list, elements that are not text
    // or not a time are skipped one by one.
    boardRequireListOrAbsent(handoffs, "nextHandoffTimes");
    if (handoffs && handoffs->is_array())
        for (const boost::json::value &t : handoffs->get_array())
            if (t.is_string())
                if (std::optional<QDateTime> at = parseIsoUtc(&t))
                    r.nextHandoffTimes.push_back(*at);
    r.deletable = boardDeletableAt(o);
    return r;
}

QString BoardRotation::describeCadence() const
{
    if (!cadence)
        return cadenceText.isEmpty() ? QStringLiteral("Unknown cadence") : cadenceText;
    // A missing length counts as 1. Weekly with 2 reads "Every 2 weeks"; with 1, 0 or no length it
    // reads "Weekly".
    const qint64 n = shiftLength.value_or(1);
    if (n > 1)
        return QStringLiteral("Every %1 %2s").arg(n).arg(rotationCadenceUnit(*cadence));
    return rotationCadenceLabel(*cadence);
}

// ---- schedules ------------------------------------------------------------

ScheduleRule ScheduleRule::fromJson(const boost::json::object &object)
{
    ScheduleRule r;
    r.weekdays = boardTexts(boardMember(object, "weekdays"));
    r.start = boardText(object, "start");
    r.end = boardText(object, "end");
    r.allDay = boardFlag(object, "allDay").value_or(false);
    // Weekdays must be read before this line, since they supply the default: with no flag, an
    // empty day list means the rule never fires and ["mon"] means it does. A flag that is sent
    // wins over the day list.
    r.neverFires = boardFlag(object, "neverFires").value_or(r.weekdays.isEmpty());
    return r;
}

namespace {

// "every day" for the seven days, else the short names in the given order.
QString boardDayList(const QStringList &weekdays)
{
    if (weekdays.size() == 7)
        return QStringLiteral("every day");
    QStringList names;
    for (const QString &d : weekdays)
        names << weekdayShort(d);
    return names.join(QStringLiteral(", "));
}

} // namespace

QString ScheduleRule::describe() const
{
    // Tested before allDay, so a rule that never fires is not described as "All day" with an empty
    // list of days behind it.
    if (neverFires)
        return QStringLiteral("Never \u2014 no days selected");
    // An all-day rule on mon and tue reads "All day, Mon, Tue"; the start and end times are
    // ignored for it.
    const QString days = boardDayList(weekdays);
    if (allDay)
        return QStringLiteral("All day, ") + days;
    return formatRuleClock(start) + u'\u2013' + formatRuleClock(end) + QStringLiteral(", ") + days;
}

std::optional<ScheduleTarget> ScheduleTarget::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    ScheduleTarget t;
    t.id = boardText(o, "id");
    if (t.id.isEmpty())
        return std::nullopt;
    t.kind = boardText(o, "kind");
    t.label = boardOrId(withInertDirections(boardText(o, "label")), t.id);
    // ScheduleRule::fromJson cannot refuse, so each object in the list becomes a rule, even one
    // without times.
    for (const boost::json::object *rule : boardObjects(boardMember(o, "rules")))
        t.rules.push_back(ScheduleRule::fromJson(*rule));
    return t;
}

// False without any rules, which agrees with describeHours, where an empty rule list reads "never
// on call".
bool ScheduleTarget::everFires() const
{
    return std::any_of(rules.begin(), rules.end(), [](const ScheduleRule &r) { return !r.neverFires; });
}

// One description per rule, in the given order, with a middle dot between them. Rules that never
// fire are included and say so themselves.
QString ScheduleTarget::describeHours() const
{
    if (rules.empty())
        return QStringLiteral("On the schedule, but no hours set \u2014 never on call");
    QStringList parts;
    for (const ScheduleRule &r : rules)
        parts << r.describe();
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<BoardShift> BoardShift::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    const std::optional<QDateTime> start = parseIsoUtc(boardMember(o, "start"));
    const std::optional<QDateTime> end = parseIsoUtc(boardMember(o, "end"));
    BoardShift s;
    s.goalertUserId = boardText(o, "goalertUserId");
    // Both ends are required: a shift with an unreadable start or end is dropped, not shown as
    // open-ended.
    if (!start || !end || s.goalertUserId.isEmpty())
        return std::nullopt;
    s.start = *start;
    s.end = *end;
    s.label = boardOrId(withInertDirections(boardText(o, "label")), s.goalertUserId);
    s.truncated = boardFlag(o, "truncated").value_or(false);
    s.startsBeforeWindow = boardFlag(o, "startsBeforeWindow").value_or(false);
    return s;
}

std::optional<BoardCover> BoardCover::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    const std::optional<QDateTime> start = parseIsoUtc(boardMember(o, "start"));
    const std::optional<QDateTime> end = parseIsoUtc(boardMember(o, "end"));
    BoardCover c;
    c.id = boardText(o, "id");
    if (!start || !end || c.id.isEmpty())
        return std::nullopt;
    c.start = *start;
    c.end = *end;
    // Either side may be missing. Blank ids are left unset, so a set value is a real id and a
    // cover may only add or only remove someone.
    if (QString add = boardText(o, "addUserId"); !add.isEmpty())
        c.addUserId = std::move(add);
    if (QString remove = boardText(o, "removeUserId"); !remove.isEmpty())
        c.removeUserId = std::move(remove);
    return c;
}

std::optional<BoardSchedule> BoardSchedule::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    BoardSchedule s;
    s.id = boardText(o, "id");
    if (s.id.isEmpty())
        return std::nullopt;
    s.name = boardOrId(withInertDirections(boardText(o, "name")), s.id);
    s.timeZone = boardText(o, "timeZone");
    s.fingerprint = boardText(o, "fingerprint");
    s.targets = boardRecords<ScheduleTarget>(boardMember(o, "targets"));
    s.temporaryBlockCount = boardWhole(o, "temporaryBlockCount").value_or(0);
    s.shifts = boardRecords<BoardShift>(boardMember(o, "shifts"));
    // Assigned only when a list was sent, even an empty one. Otherwise the member keeps its
    // initial value.
    if (const boost::json::value *covers = boardMember(o, "covers"); covers && covers->is_array())
        s.covers = boardRecords<BoardCover>(covers);
    s.deletable = boardDeletableAt(o);
    return s;
}

// Copies, in board order. Together with rotations(), which takes each target whose kind is not
// "user", this places every target in exactly one of the two lists; a target of an unknown kind
// lands among the rotations.
std::vector<ScheduleTarget> BoardSchedule::people() const
{
    std::vector<ScheduleTarget> out;
    for (const ScheduleTarget &t : targets)
        if (t.kind == QLatin1String("user"))
            out.push_back(t);
    return out;
}

std::vector<ScheduleTarget> BoardSchedule::rotations() const
{
    std::vector<ScheduleTarget> out;
    for (const ScheduleTarget &t : targets)
        if (t.kind != QLatin1String("user"))
            out.push_back(t);
    return out;
}

// ---- coverage -------------------------------------------------------------

std::optional<CoverageVerdict> CoverageVerdict::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    CoverageVerdict v;
    v.codeText = boardText(o, "code");
    if (v.codeText.isEmpty())
        return std::nullopt;
    v.code = coverageCodeOf(v.codeText);
    // Blocking unless the severity is exactly "warning". A missing or unknown severity therefore
    // counts as the serious case instead of being played down.
    v.blocking = boardText(o, "severity") != QLatin1String("warning");
    for (const boost::json::object *s : boardObjects(boardMember(o, "subjects")))
        v.subjects.push_back(
            CoverageSubject{boardText(*s, "kind"), withInertDirections(boardText(*s, "label"))});
    if (const boost::json::value *fix = boardMember(o, "fix"); fix && fix->is_object()) {
        v.fixIntent = boardText(fix->get_object(), "intent");
        v.fixTarget = boardText(fix->get_object(), "target");
    }
    return v;
}

// The first subject of that kind wins when there are several. The result is a copy and does not
// depend on the verdict staying alive.
std::optional<CoverageSubject> CoverageVerdict::subject(const QString &kind) const
{
    for (const CoverageSubject &s : subjects)
        if (s.kind == kind)
            return s;
    return std::nullopt;
}

// ---- the board ------------------------------------------------------------

OnCallBoard OnCallBoard::fromJson(const boost::json::value &document, const QString &clientId)
{
    if (!document.is_object())
        return unknownBoard();
    const boost::json::object &o = document.get_object();
    const QString about = boardText(o, "clientId");
    // A board naming another client is refused, so one client's people are not shown under
    // another. A document that names no client is accepted.
    if (!about.isEmpty() && about != clientId)
        return unknownBoard();
    const boost::json::value *unknown = boardMember(o, "unknown");
    // The document has to say "unknown": false in so many words. A missing flag, a non-boolean or
    // true all give the unknown board, so an incomplete answer is not mistaken for an empty but
    // healthy board.
    if (!unknown || !unknown->is_bool() || unknown->get_bool())
        return unknownBoard();

    OnCallBoard b;
    b.unknown = false;
    // Without a coverage object both the verdicts and the set of people not paged stay as they
    // began, and reading goes on.
    if (const boost::json::value *coverage = boardMember(o, "coverage"); coverage && coverage->is_object()) {
        const boost::json::object &c = coverage->get_object();
        for (const QString &id : boardTexts(boardMember(c, "notPaged")))
            b.notPaged.insert(id);
        const boost::json::value *verdicts = boardMember(c, "verdicts");
        boardRequireListOrAbsent(verdicts, "coverage.verdicts");
        b.verdicts = boardRecords<CoverageVerdict>(verdicts);
    }
    // This stamp is parsed as epoch seconds, while the window's two ends below are ISO texts; the
    // two parsers are not interchangeable.
    b.asOf = alerts::parseEpochSecondsUtc(boardMember(o, "asOf"));
    b.days = boardWhole(o, "days").value_or(0);
    b.windowStart = parseIsoUtc(boardMember(o, "windowStart"));
    b.windowEnd = parseIsoUtc(boardMember(o, "windowEnd"));
    // Kept as an optional, so "not stated" stays distinct from "not reachable".
    b.siteReachable = boardFlag(o, "siteReachable");
    b.schedules = boardRecords<BoardSchedule>(boardMember(o, "schedules"));
    b.rotations = boardRecords<BoardRotation>(boardMember(o, "rotations"));
    // The policies sit one level down, inside "chain", unlike the other lists.
    if (const boost::json::value *chain = boardMember(o, "chain"); chain && chain->is_object())
        b.policies = boardRecords<ChainPolicy>(boardMember(chain->get_object(), "policies"));
    b.people = boardRecords<BoardPerson>(boardMember(o, "people"));
    // BoardPerson::tryFromJson sees one person and cannot know this, so it is filled in here, once
    // both the set and the people are read. With "u1" in the set, the person whose goalertUserId
    // is "u1" is marked.
    for (BoardPerson &p : b.people)
        p.notPaged = b.notPaged.contains(p.goalertUserId);
    return b;
}

std::vector<BoardPerson> OnCallBoard::onCallNow() const
{
    std::vector<BoardPerson> out;
    for (const BoardPerson &p : people)
        if (p.onCall)
            out.push_back(p);
    return out;
}

// Null when no person has the id. The pointer leads into this board's own list, so it must not
// outlive the board or a change to that list; the same holds for schedule().
const BoardPerson *OnCallBoard::person(const QString &goalertUserId) const
{
    for (const BoardPerson &p : people)
        if (p.goalertUserId == goalertUserId)
            return &p;
    return nullptr;
}

const BoardSchedule *OnCallBoard::schedule(const QString &id) const
{
    for (const BoardSchedule &s : schedules)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Keeps board order. An empty set leaves nobody out, and ids in the set that match no person have
// no effect.
std::vector<BoardPerson> OnCallBoard::pickerPeople(const QSet<QString> &leaveOut) const
{
    std::vector<BoardPerson> out;
    for (const BoardPerson &p : people)
        if (!leaveOut.contains(p.goalertUserId))
            out.push_back(p);
    return out;
}

} // namespace vo
