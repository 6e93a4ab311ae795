/*
 * Turns the backend's JSON answer into a NotifySelf without failing on odd content. The small doc
 * helpers accept a null pointer and give an empty value for a missing or wrongly typed member, so
 * the parsers can chain them without checks. NotifySelf::fromJson first decides whether the answer
 * can be used at all, then builds channels, methods and limits from its parts, leaving out entries
 * that have no key. The list methods at the end filter the parsed document for the screens and
 * return copies, which outlive it.
 */
#include "app/features/notify/notify_self.h"

#include "app/domain/entities/inert_text.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <algorithm>

namespace vo {

namespace {

// A null object gives a null member, so an answer that is not an object reads like an object with
// nothing in it.
const boost::json::value *docMember(const boost::json::object *o, std::string_view key)
{
    return o ? o->if_contains(key) : nullptr;
}

// A text value trimmed; anything else is "".
QString docText(const boost::json::value *v)
{
    return v && v->is_string() ? json::toQString(v->get_string()).trimmed() : QString();
}

// For optional texts, where blank must mean absent: both "" and "  " give none, since the text is
// trimmed first.
std::optional<QString> docTextOrNull(const boost::json::value *v)
{
    QString t = docText(v);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<qint64> docWholeNumber(const boost::json::value *v)
{
    return json::Reader(v, {}).wholeNumber();
}

// Keeps three states, so a missing value stays distinct from false. The flags read with
// docExactlyTrue have no such third state.
std::optional<bool> docBoolean(const boost::json::value *v)
{
    if (v && v->is_bool())
        return v->get_bool();
    return std::nullopt;
}

bool docExactlyTrue(const boost::json::value *v)
{
    return json::Reader(v, {}).exactlyTrue();
}

// Every number of an array cut to a whole number, in ascending order; other
// elements are skipped, and anything but an array is the empty list.
std::vector<qint64> docMinutes(const boost::json::value *v)
{
    std::vector<qint64> out;
    if (!v || !v->is_array())
        return out;
    for (const boost::json::value &e : v->get_array())
        if (const std::optional<qint64> m = docWholeNumber(&e))
            out.push_back(*m);
    // Sorting makes lists comparable whatever order the backend used: [30, "x", 0, 5] becomes 0,
    // 5, 30, and [15, 0] equals [0, 15]. Duplicates are kept.
    std::sort(out.begin(), out.end());
    return out;
}

// A zone-less text is the device's wall clock, as an ISO-8601 reader takes it.
std::optional<QDateTime> docIsoUtc(const boost::json::value *v)
{
    const QString t = docText(v);
    if (t.isEmpty())
        return std::nullopt;
    return wiretime::parseIsoInstant(t, wiretime::Zoneless::localTime);
}

// T::tryFromJson decides what counts as an entry. One bad element drops only itself, and the rest
// keep the backend's order.
template <typename T> std::vector<T> docEntries(const boost::json::value *list)
{
    std::vector<T> out;
    if (!list || !list->is_array())
        return out;
    for (const boost::json::value &e : list->get_array())
        if (std::optional<T> item = T::tryFromJson(e))
            out.push_back(std::move(*item));
    return out;
}

} // namespace

// The match is exact, with no trimming and no change of case, so "Live" or " live" gives unknown.
// An unknown state is not taken for live and does not put a method in notRoutedMethods.
NotifyMethodState notifyMethodStateFromWire(const boost::json::value *value)
{
    const QString wire = value && value->is_string() ? json::toQString(value->get_string()) : QString();
    if (wire == QLatin1String("live"))
        return NotifyMethodState::live;
    if (wire == QLatin1String("unverified"))
        return NotifyMethodState::unverified;
    if (wire == QLatin1String("stopped"))
        return NotifyMethodState::stopped;
    if (wire == QLatin1String("silent"))
        return NotifyMethodState::silent;
    return NotifyMethodState::unknown;
}

NotifyLimits NotifyLimits::fromJson(const boost::json::value *value)
{
    const boost::json::object *o = value ? value->if_object() : nullptr;
    if (!o)
        return {};
    // The values are positional and all of one type, so their order must follow the fields of
    // NotifyLimits; the compiler would not notice a swap. Each limit can be absent without
    // affecting the others.
    return {docWholeNumber(docMember(o, "methodsPerUser")), docWholeNumber(docMember(o, "rulesPerUser")),
            docWholeNumber(docMember(o, "maxDelayMinutes")), docWholeNumber(docMember(o, "verifyAttempts"))};
}

// Only the id is required, because verifying, renaming, routing and deleting all address a method
// by it. Other missing members leave an empty text, a false flag, an empty list or no time.
std::optional<NotifyMethod> NotifyMethod::tryFromJson(const boost::json::value &value)
{
    const boost::json::object *o = value.if_object();
    if (!o)
        return std::nullopt;
    NotifyMethod m;
    m.id = docText(docMember(o, "id"));
    if (m.id.isEmpty())
        return std::nullopt;
    m.channel = docText(docMember(o, "channel"));
    m.label = withInertDirections(docText(docMember(o, "label")));
    m.display = docText(docMember(o, "display"));
    m.state = notifyMethodStateFromWire(docMember(o, "state"));
    m.managed = docExactlyTrue(docMember(o, "managed"));
    m.statusUpdates = docExactlyTrue(docMember(o, "statusUpdates"));
    m.statusUpdatesLocked = docExactlyTrue(docMember(o, "statusUpdatesLocked"));
    m.firesAfterMinutes = docMinutes(docMember(o, "firesAfterMinutes"));
    m.cooldownEndsAt = docIsoUtc(docMember(o, "cooldownEndsAt"));
    return m;
}

// The channel key is required in the same way as a method's id; an entry without it is skipped.
std::optional<NotifyChannel> NotifyChannel::tryFromJson(const boost::json::value &value)
{
    const boost::json::object *o = value.if_object();
    if (!o)
        return std::nullopt;
    NotifyChannel c;
    c.channel = docText(docMember(o, "channel"));
    if (c.channel.isEmpty())
        return std::nullopt;
    c.available = docExactlyTrue(docMember(o, "available"));
    c.label = withInertDirections(docText(docMember(o, "label")));
    // Blank text becomes none here, and addableChannels relies on that: it tests only whether a
    // field id is present.
    c.fieldId = docTextOrNull(docMember(o, "fieldId"));
    c.inputType = docTextOrNull(docMember(o, "inputType"));
    c.prefix = docTextOrNull(docMember(o, "prefix"));
    c.hint = docTextOrNull(docMember(o, "hint"));
    c.placeholder = docTextOrNull(docMember(o, "placeholder"));
    c.disclaimer = docTextOrNull(docMember(o, "disclaimer"));
    return c;
}

NotifySelf NotifySelf::unknownDocument()
{
    NotifySelf s;
    s.unknown = true;
    return s;
}

// An answer that is not an object ends as the unknown document too, because its missing "unknown"
// member fails the second check.
NotifySelf NotifySelf::fromJson(const boost::json::value &answer, const QString &requestedSlug)
{
    const boost::json::object *o = answer.if_object();
    // A document about another site is never shown as this one's.
    const QString clientId = docText(docMember(o, "clientId"));
    // A missing or blank clientId is let through; only a different one rejects the document. The
    // comparison is case-sensitive.
    if (!clientId.isEmpty() && clientId != requestedSlug)
        return unknownDocument();
    const boost::json::value *unknown = docMember(o, "unknown");
    // The backend must say false outright. A missing member, a text such as "false" and true all
    // give the unknown document, so an unexpected answer is not mistaken for a user with no
    // methods.
    if (!unknown || !unknown->is_bool() || unknown->get_bool())
        return unknownDocument();
    NotifySelf s;
    s.reachable = docBoolean(docMember(o, "reachable"));
    s.pushEnabled = docBoolean(docMember(o, "pushEnabled"));
    s.channels = docEntries<NotifyChannel>(docMember(o, "channels"));
    s.methods = docEntries<NotifyMethod>(docMember(o, "methods"));
    s.limits = NotifyLimits::fromJson(docMember(o, "limits"));
    return s;
}

std::vector<NotifyMethod> NotifySelf::personalMethods() const
{
    std::vector<NotifyMethod> out;
    std::copy_if(methods.begin(), methods.end(), std::back_inserter(out),
                 [](const NotifyMethod &m) { return !m.managed; });
    return out;
}

// A channel needs both availability and a field id. One that is available but has no field id is
// in neither this list nor unavailableChannels.
std::vector<NotifyChannel> NotifySelf::addableChannels() const
{
    std::vector<NotifyChannel> out;
    std::copy_if(channels.begin(), channels.end(), std::back_inserter(out),
                 [](const NotifyChannel &c) { return c.available && c.fieldId; });
    return out;
}

std::vector<NotifyChannel> NotifySelf::unavailableChannels() const
{
    std::vector<NotifyChannel> out;
    std::copy_if(channels.begin(), channels.end(), std::back_inserter(out),
                 [](const NotifyChannel &c) { return !c.available; });
    return out;
}

// The user's own methods that are silent or stopped. Unverified ones are left out, as are managed
// methods in whatever state.
std::vector<NotifyMethod> NotifySelf::notRoutedMethods() const
{
    std::vector<NotifyMethod> out;
    for (const NotifyMethod &m : methods)
        if (!m.managed && (m.state == NotifyMethodState::silent || m.state == NotifyMethodState::stopped))
            out.push_back(m);
    return out;
}

} // namespace vo
