#include "sim/notify/notify_book.h"

#include "lib/time/wire_instant.h"
#include "sim/alerts/alert_http.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <set>

namespace sim {

namespace {

// Rules and methods both take random UUIDs from here, which lets deleteAll accept a mixed list of
// ids without telling them apart.
QString newGoAlertId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The backend's refusals carry their fields inside "detail".
Reply notifyError(int status, const char *code, const QString &message, boost::json::object extra = {})
{
    // Extra fields are written after code and message, so an extra with one of those names would
    // replace it.
    boost::json::object detail{{"code", code}, {"message", toJson(message)}};
    for (auto &field : extra)
        detail[field.key()] = field.value();
    return jsonReply(status, boost::json::object{{"detail", std::move(detail)}});
}

// An absent time becomes JSON null, so the field is present either way.
boost::json::value isoOrNull(const std::optional<QDateTime> &at)
{
    if (!at)
        return nullptr;
    return toJson(wiretime::isoSecondsUtc(*at));
}

// Empty text is sent as null, which lets a client tell "not given" from a value to show.
boost::json::value textOrNull(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    return toJson(text);
}

// GoAlert's forced values carry this suffix whether the updates are on or off: ENABLED_FORCED and
// DISABLED_FORCED are both locked.
bool forcedStatusUpdates(const QString &statusUpdates)
{
    return statusUpdates.endsWith(QLatin1String("_FORCED"));
}

// "+447700900123" as "+44 7700 900123"; numbers of other countries as given.
QString formattedPhone(const QString &e164)
{
    // The length test makes sure something is left to follow the second space.
    if (e164.startsWith(QLatin1String("+44")) && e164.size() > 7)
        return QStringLiteral("+44 ") + e164.mid(3, 4) + QLatin1Char(' ') + e164.mid(7);
    // Twelve characters are "+1" and ten digits: "+15550100123" becomes "+1 555-010-0123".
    if (e164.startsWith(QLatin1String("+1")) && e164.size() == 12)
        return QStringLiteral("+1 ") + e164.mid(2, 3) + QLatin1Char('-') + e164.mid(5, 3) + QLatin1Char('-') +
               e164.mid(8);
    return e164;
}

// The number in E.164: as typed when it starts with "+", else after the
// channel's country prefix without the national trunk "0". None when it is
// not a phone number.
std::optional<QString> e164Of(const QString &typed, const QString &prefix)
{
    QString digits;
    const QString trimmed = typed.trimmed();
    for (QChar c : trimmed) {
        // Usual separators are dropped, and a "+" is accepted only before the first digit.
        // Anything else, such as a letter, rejects the whole input.
        if (c.isDigit())
            digits.append(c);
        else if (c != u' ' && c != u'-' && c != u'(' && c != u')' && c != u'.' &&
                 !(c == u'+' && digits.isEmpty()))
            return std::nullopt;
    }
    QString number;
    if (trimmed.startsWith(u'+'))
        number = QLatin1Char('+') + digits;
    else {
        // With prefix "+44", "07700 900123" gives the digits 07700900123, loses the leading 0 and
        // becomes "+447700900123". Only one zero is removed.
        if (digits.startsWith(u'0'))
            digits.remove(0, 1);
        number = (prefix.isEmpty() ? QStringLiteral("+") : prefix) + digits;
    }
    // A plus and 8 to 15 digits, the first not zero. This also catches empty input, which arrives
    // here as the bare prefix, and digits outside 0-9, which isDigit lets through.
    static const QRegularExpression e164(QStringLiteral("^\\+[1-9][0-9]{7,14}$"));
    if (!e164.match(number).hasMatch())
        return std::nullopt;
    return number;
}

bool isEmailAddress(const QString &text)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return text.size() <= 254 && address.match(text).hasMatch();
}

// The upper bound is exclusive, so codes run from 100000 to 999999. They never start with a zero,
// which matters because the client sends the code back as a JSON integer, and 0 stays free to mean
// "no code yet".
int newCode()
{
    return int(QRandomGenerator::global()->bounded(100000, 1000000));
}

} // namespace

// What a handler needs to know about who is asking and where. caller() fills it, and user and
// plantSite are set whenever it returns one.
struct NotifyBook::Caller {
    User *user = nullptr;
    const Site *plantSite = nullptr;
    // Null when the book has no GoAlert record for the site. Handlers may dereference it only
    // after unreachable() has returned nothing.
    SiteGoAlert *site = nullptr;
    // Empty when the site does not answer or has no GoAlert user for the account.
    QString goAlertUser;
};

NotifyBook::NotifyBook(Accounts &accounts, const Plant &plant, Clock clock)
    : m_accounts(accounts), m_plant(plant), m_clock(std::move(clock))
{}

// Creates the record on first use, so asking for a site is also how it gets added. Code that must
// not add one uses findSite.
SiteGoAlert &NotifyBook::site(const QString &slug)
{
    SiteGoAlert &s = m_sites[slug];
    s.slug = slug;
    return s;
}

// Null for a site that was never set up; a lookup leaves the map unchanged.
const SiteGoAlert *NotifyBook::findSite(const QString &slug) const
{
    const auto at = m_sites.constFind(slug);
    return at == m_sites.constEnd() ? nullptr : &at.value();
}

// An unknown site or email gives an empty list. The pointers lead into the site's own method list,
// so they are good only until a method is added or removed.
QList<const GoAlertContactMethod *> NotifyBook::methodsOf(const QString &slug, const QString &email) const
{
    QList<const GoAlertContactMethod *> out;
    const SiteGoAlert *s = findSite(slug);
    if (!s || !s->users.contains(email))
        return out;
    const QString user = s->users.value(email);
    for (const GoAlertContactMethod &m : s->methods)
        if (s->methodOwner.value(m.id) == user)
            out.append(&m);
    return out;
}

// Hands out a copy, so a change to it does not reach the stored code. Expired codes are returned
// too; callers that care check the times themselves.
std::optional<VerificationCode> NotifyBook::code(const QString &methodId) const
{
    const auto at = m_codes.constFind(methodId);
    if (at == m_codes.constEnd())
        return std::nullopt;
    return at.value();
}

// Moves both times together, so the code's age and the resend cooldown shift alike. Without a
// stored code nothing happens.
void NotifyBook::backdateCode(const QString &methodId, const QDateTime &at)
{
    const auto standing = m_codes.find(methodId);
    if (standing == m_codes.end())
        return;
    standing->issuedAt = at;
    standing->lastSentAt = at;
}

// --- GoAlert's operations ----------------------------------------------------

QString NotifyBook::createUserContactMethod(SiteGoAlert &site, const QString &userId,
                                            GoAlertContactMethod method,
                                            std::optional<int> newUserNotificationRuleDelay)
{
    // GoAlert makes every new contact method disabled and pending, and sends nothing.
    method.id = newGoAlertId();
    method.disabled = true;
    method.pending = true;
    // Kept aside because the method, id included, is moved into the list on the next line.
    const QString id = method.id;
    site.methods.append(std::move(method));
    // Ownership is held in this map and not in the method itself, so each added method needs an
    // entry here or its owner could not find it.
    site.methodOwner.insert(id, userId);
    // Tests whether a delay was given, not its value: 0 creates a rule that fires at once, nullopt
    // creates none.
    if (newUserNotificationRuleDelay)
        createUserNotificationRule(site, id, *newUserNotificationRuleDelay);
    return id;
}

// Sends the standing code again when it can still be used, otherwise makes a new one. sameCode, if
// given, tells the caller which of the two happened.
bool NotifyBook::sendContactMethodVerification(SiteGoAlert &site, const QString &methodId, bool *sameCode)
{
    const QDateTime now = m_clock();
    // Indexing adds an entry for a method that has none, and the test for 0 below treats such an
    // entry as having no code.
    VerificationCode &code = m_codes[methodId];
    // A code stands while it is younger than its lifetime and has tries left. With a limit of 3, a
    // code with 2 wrong tries is sent again, and one with 3 is replaced.
    const bool standing = code.code != 0 && code.issuedAt.secsTo(now) < kNotifyCodeLifetimeSeconds &&
                          code.attempts < site.verifyAttempts;
    if (!standing) {
        // Issue time and tries are reset only with a new code, so sending the same one again
        // neither extends its life nor gives back tries.
        code.code = newCode();
        code.issuedAt = now;
        code.attempts = 0;
    }
    // Set on both paths, because the cooldown runs from the last send and not from the issue.
    code.lastSentAt = now;
    if (sameCode)
        *sameCode = standing;
    // Managed methods get no mail; enablePush reads their code straight from the book.
    for (const GoAlertContactMethod &m : site.methods)
        if (m.id == methodId && !m.managed)
            mailCode(site, m, code.code);
    return true;
}

// Compares the code only; verify() has checked expiry and tries before it gets here. A mismatch
// leaves the stored code in place, so another try is possible.
bool NotifyBook::verifyContactMethod(SiteGoAlert &site, const QString &methodId, int code)
{
    const auto at = m_codes.find(methodId);
    if (at == m_codes.end() || at->code != code)
        return false;
    // A code works once. Erasing it also ends the resend cooldown, which is read from the same
    // entry.
    m_codes.erase(at);
    for (GoAlertContactMethod &m : site.methods)
        if (m.id == methodId) {
            // Clearing both flags lets the same call bring back a method that was stopped after an
            // earlier verification.
            m.pending = false;
            m.disabled = false;
        }
    return true;
}

// Checks neither the limit nor duplicates; setRules does both before it calls this.
QString NotifyBook::createUserNotificationRule(SiteGoAlert &site, const QString &methodId, int delayMinutes)
{
    GoAlertNotificationRule rule{newGoAlertId(), methodId, delayMinutes};
    site.rules.append(rule);
    return rule.id;
}

// An argument without a value leaves that field as it is.
void NotifyBook::updateUserContactMethod(SiteGoAlert &site, const QString &methodId,
                                         std::optional<QString> name, std::optional<QString> statusUpdates)
{
    for (GoAlertContactMethod &m : site.methods)
        if (m.id == methodId) {
            if (name)
                m.name = *name;
            if (statusUpdates)
                m.statusUpdates = *statusUpdates;
        }
}

// Takes ids of rules, methods or both. Deleting a method takes its rules with it, while deleting a
// rule leaves its method alone.
void NotifyBook::deleteAll(SiteGoAlert &site, const QStringList &ids)
{
    // One set serves both lists, and a rule goes when either its own id or its method's id is in
    // it.
    const std::set<QString> gone(ids.begin(), ids.end());
    site.rules.removeIf(
        [&](const GoAlertNotificationRule &r) { return gone.count(r.id) || gone.count(r.contactMethodId); });
    site.methods.removeIf([&](const GoAlertContactMethod &m) { return gone.count(m.id) > 0; });
    // For rule ids these removals find nothing, as both maps are keyed by method id.
    for (const QString &id : ids) {
        site.methodOwner.remove(id);
        m_codes.remove(id);
    }
}

// --- The backend ---------------------------------------------------------------

void NotifyBook::mailCode(const SiteGoAlert &site, const GoAlertContactMethod &method, int code)
{
    // A site the plant does not know is named by its slug.
    const Site *plantSite = m_plant.site(site.slug);
    const QString siteName = plantSite ? plantSite->name : site.slug;
    MailMessage mail;
    // The destination is used as it is stored, so codes for phone numbers land in the same mailbox
    // as those for email.
    mail.to = method.value;
    mail.subject = QStringLiteral("Your Vorantis code");
    mail.body = QString::number(code) +
                QStringLiteral(" is your code to check this contact method for alarms at ") + siteName +
                QLatin1Char('.');
    mail.code = QString::number(code);
    mail.sentAt = m_clock();
    m_accounts.send(std::move(mail));
}

// The order decides: a new method is both pending and disabled and has to read "unverified", not
// "stopped". Rules matter only once both flags are clear, so a stopped method with a rule is still
// "stopped".
QString NotifyBook::stateOf(const SiteGoAlert &site, const GoAlertContactMethod &method) const
{
    if (method.pending)
        return QStringLiteral("unverified");
    if (method.disabled)
        return QStringLiteral("stopped");
    const bool routed =
        std::any_of(site.rules.begin(), site.rules.end(),
                    [&](const GoAlertNotificationRule &r) { return r.contactMethodId == method.id; });
    return routed ? QStringLiteral("live") : QStringLiteral("silent");
}

// Tells whether an alarm can reach the user at all, by whichever method. Unverified, stopped and
// silent ones do not count.
bool NotifyBook::anyLive(const SiteGoAlert &site, const QString &userId) const
{
    for (const GoAlertContactMethod &m : site.methods)
        if (site.methodOwner.value(m.id) == userId && stateOf(site, m) == QLatin1String("live"))
            return true;
    return false;
}

boost::json::object NotifyBook::methodJson(const SiteGoAlert &site, const GoAlertContactMethod &method) const
{
    QString channel;
    // Looks through disabled types as well, so a method keeps its channel name after the channel
    // is switched off. It stays empty if the site does not list the type.
    for (const GoAlertDestinationType &d : site.destinationTypes)
        if (d.type == method.type)
            channel = d.channel;
    std::vector<int> delays;
    for (const GoAlertNotificationRule &r : site.rules)
        if (r.contactMethodId == method.id)
            delays.push_back(r.delayMinutes);
    // Rules are kept in the order they were added; sorting gives the client rising minutes, such
    // as 0, 5.
    std::sort(delays.begin(), delays.end());
    boost::json::array fires;
    for (int d : delays)
        fires.push_back(d);
    std::optional<QDateTime> cooldown;
    if (const std::optional<VerificationCode> c = code(method.id)) {
        // Reported only while it lies ahead; a cooldown that has passed is sent as null.
        const QDateTime ends = c->lastSentAt.addSecs(kNotifyResendSeconds);
        if (ends > m_clock())
            cooldown = ends;
    }
    // An email has no formatted value and shows its address, while push shows its formatted name
    // in place of the URL. The two status fields are independent: DISABLED_FORCED gives updates
    // false and locked true.
    return {{"id", toJson(method.id)},
            {"channel", toJson(channel)},
            {"label", toJson(method.name)},
            {"display", toJson(method.formattedValue.isEmpty() ? method.value : method.formattedValue)},
            {"state", toJson(stateOf(site, method))},
            {"managed", method.managed},
            {"statusUpdates", method.statusUpdates.startsWith(QLatin1String("ENABLED"))},
            {"statusUpdatesLocked", forcedStatusUpdates(method.statusUpdates)},
            {"firesAfterMinutes", std::move(fires)},
            {"cooldownEndsAt", isoOrNull(cooldown)}};
}

// Resolves the account, then the plant's site, then the account's role there, and returns the
// first refusal. The state of GoAlert is only recorded here, so that each handler can decide how
// to answer when it is down.
std::variant<NotifyBook::Caller, Reply> NotifyBook::caller(const Call &call)
{
    const auto who = alerts::effectiveUser(m_accounts, call);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    Caller c;
    c.user = std::get<User *>(who);
    // Capture 0 is the site slug in each route that install() sets up; capture 1, where there is
    // one, is the method id.
    const QString slug = call.captures.value(0);
    c.plantSite = m_plant.site(slug);
    if (!c.plantSite)
        return notifyError(404, "site_not_found", QStringLiteral("There is no site called %1.").arg(slug));
    if (!canSeeSite(*c.user, slug))
        return notifyError(403, "forbidden",
                           QStringLiteral("You have no role at %1.").arg(c.plantSite->name));
    // Uses find and not site(), so a request cannot create a record for a site that has none.
    const auto at = m_sites.find(slug);
    if (at != m_sites.end())
        c.site = &at.value();
    // The user is looked up only while the service answers, as a service that is down could not
    // tell.
    if (c.site && c.site->answering)
        c.goAlertUser = c.site->users.value(c.user->email);
    return c;
}

namespace {

// The refusals every call shares once its caller is known: the site's
// alerting service is down, or has no user for this account.
std::optional<Reply> unreachable(const Site &plantSite, const SiteGoAlert *site, const QString &goAlertUser)
{
    // Has to be tested first: caller() leaves goAlertUser empty for a site that is down, and the
    // next test would report that as a missing profile.
    if (site && !site->answering)
        return notifyError(503, "alerting_unavailable",
                           plantSite.name +
                               QStringLiteral("'s alerting service did not answer. Try again in a moment."));
    if (!site || goAlertUser.isEmpty())
        return notifyError(404, "not_provisioned",
                           plantSite.name +
                               QStringLiteral("'s alerting service has no profile for your account "
                                              "yet. Ask a manager at the site to add you."));
    return std::nullopt;
}

} // namespace

// Returns the caller's whole notification picture for one site: channels, own methods and limits.
Reply NotifyBook::read(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    const QString slug = c.plantSite->slug;
    // A site that is down is a normal answer here, 200 with "unknown", so the client can tell
    // "cannot say" from "no methods". The other handlers answer 503.
    if (c.site && !c.site->answering)
        return jsonReply(200, boost::json::object{{"clientId", toJson(slug)}, {"unknown", true}});
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    const SiteGoAlert &site = *c.site;
    boost::json::array channels;
    // Switched-off channels are listed too, marked as not available.
    for (const GoAlertDestinationType &d : site.destinationTypes)
        channels.push_back(boost::json::object{{"channel", toJson(d.channel)},
                                               {"available", d.enabled},
                                               {"label", toJson(d.name)},
                                               {"fieldId", textOrNull(d.fieldId)},
                                               {"inputType", textOrNull(d.inputType)},
                                               {"prefix", textOrNull(d.prefix)},
                                               {"hint", textOrNull(d.hint)},
                                               {"placeholder", textOrNull(d.placeholderText)},
                                               {"disclaimer", textOrNull(d.userDisclaimer)},
                                               {"supportsValidation", d.supportsValidation}});
    boost::json::array methods;
    bool pushEnabled = false;
    for (const GoAlertContactMethod &m : site.methods) {
        if (site.methodOwner.value(m.id) != c.goAlertUser)
            continue;
        methods.push_back(methodJson(site, m));
        // Push counts as enabled only while the managed method is live; after disablePush the
        // method is still listed, but this is false.
        pushEnabled = pushEnabled || (m.managed && stateOf(site, m) == QLatin1String("live"));
    }
    return jsonReply(
        200, boost::json::object{{"clientId", toJson(slug)},
                                 {"unknown", false},
                                 {"reachable", anyLive(site, c.goAlertUser)},
                                 {"pushEnabled", pushEnabled},
                                 {"asOf", wiretime::epochSeconds(m_clock())},
                                 {"linked", true},
                                 {"channels", std::move(channels)},
                                 {"methods", std::move(methods)},
                                 {"limits", boost::json::object{{"methodsPerUser", site.methodsPerUser},
                                                                {"rulesPerUser", site.rulesPerUser},
                                                                {"maxDelayMinutes", kGoAlertMaxDelayMinutes},
                                                                {"verifyAttempts", site.verifyAttempts}}}});
}

// Checks everything before it creates anything, so a refused request leaves no trace. On success
// the method exists unverified, with a rule at minute 0 and its code sent.
Reply NotifyBook::addMethod(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    SiteGoAlert &site = *c.site;
    const std::optional<boost::json::object> body = jsonObjectBody(call);
    // A body that is missing or not an object leaves all three null and ends in the same 400 as a
    // missing field.
    const boost::json::value *channelValue = body ? body->if_contains("channel") : nullptr;
    const boost::json::value *labelValue = body ? body->if_contains("label") : nullptr;
    const boost::json::value *destinationValue = body ? body->if_contains("value") : nullptr;
    if (!channelValue || !channelValue->is_string() || !labelValue || !labelValue->is_string() ||
        !destinationValue || !destinationValue->is_string())
        return notifyError(400, "invalid_request",
                           QStringLiteral("Send a channel, a label and a value, all text."));
    const QString channel = stringAt(*body, "channel");
    const QString label = stringAt(*body, "label").trimmed();
    const QString typed = stringAt(*body, "value").trimmed();
    const GoAlertDestinationType *type = nullptr;
    // A type without a field to fill in, such as the webhook, cannot be added by a user even when
    // it is enabled.
    for (const GoAlertDestinationType &d : site.destinationTypes)
        if (d.channel == channel && d.enabled && !d.fieldId.isEmpty())
            type = &d;
    if (!type)
        return notifyError(400, "channel_unavailable",
                           QStringLiteral("That channel is not switched on at this site."));
    if (label.isEmpty() || label.size() > 64)
        return notifyError(400, "invalid_label", QStringLiteral("Give it a name of up to 64 characters."));
    const QList<const GoAlertContactMethod *> own = methodsOf(site.slug, c.user->email);
    // The managed push method is among these, so it uses up one place of the limit.
    if (own.size() >= site.methodsPerUser)
        return notifyError(409, "method_limit",
                           QStringLiteral("You have as many contact methods as this site allows (%1).")
                               .arg(site.methodsPerUser));
    GoAlertContactMethod method;
    method.type = type->type;
    method.name = label;
    // The input type picks the check, so SMS and voice share one path.
    if (type->inputType == QLatin1String("tel")) {
        const std::optional<QString> number = e164Of(typed, type->prefix);
        if (!number)
            return notifyError(400, "invalid_destination", QStringLiteral("Enter a valid phone number."));
        method.value = *number;
        method.formattedValue = formattedPhone(*number);
    } else if (type->inputType == QLatin1String("email")) {
        if (!isEmailAddress(typed))
            return notifyError(400, "invalid_destination", QStringLiteral("Enter a valid email address."));
        method.value = typed.toLower();
    } else {
        method.value = typed;
    }
    // Type and value must both match, so one number may serve as SMS and as voice. Phone numbers
    // are compared after normalising, so spacing does not hide a duplicate.
    for (const GoAlertContactMethod *m : own)
        if (m->type == method.type && m->value == method.value)
            return notifyError(
                409, "duplicate_method",
                QStringLiteral("That destination is already one of your contact methods here."));
    // Voice cannot carry status updates; the others start without them.
    method.statusUpdates = method.type == QLatin1String("VOICE") ? QStringLiteral("DISABLED_FORCED")
                                                                 : QStringLiteral("DISABLED");
    // The rule at minute 0 exists from the start, so the method goes live as soon as it is
    // verified.
    const QString id = createUserContactMethod(site, c.goAlertUser, std::move(method), 0);
    const bool sent = sendContactMethodVerification(site, id);
    return jsonReply(
        201, boost::json::object{{"id", toJson(id)},
                                 {"verificationSent", sent},
                                 {"cooldownEndsAt", isoOrNull(m_clock().addSecs(kNotifyResendSeconds))}});
}

namespace {

// The caller's own method of that id, or none.
GoAlertContactMethod *ownMethod(SiteGoAlert &site, const QString &goAlertUser, const QString &id)
{
    // Another user's method gives the same null as an unknown id, so both end in the same 404.
    for (GoAlertContactMethod &m : site.methods)
        if (m.id == id && site.methodOwner.value(id) == goAlertUser)
            return &m;
    return nullptr;
}

Reply methodGone()
{
    return notifyError(404, "method_not_found", QStringLiteral("This contact method is no longer there."));
}

} // namespace

// Order matters: expiry and the try limit are tested before the code is compared, so even the
// right code is refused once it is too old or the tries are used up.
Reply NotifyBook::verify(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    SiteGoAlert &site = *c.site;
    GoAlertContactMethod *method = ownMethod(site, c.goAlertUser, call.captures.value(1));
    if (!method)
        return methodGone();
    const std::optional<boost::json::object> body = jsonObjectBody(call);
    const boost::json::value *given = body ? body->if_contains("code") : nullptr;
    // GoAlert's `code: Int!`: a JSON integer, nothing else.
    if (!given || !(given->is_int64() || given->is_uint64()))
        return notifyError(400, "invalid_request",
                           QStringLiteral("Enter the 6-digit code from your message."));
    const auto standing = m_codes.find(method->id);
    if (standing == m_codes.end() || standing->issuedAt.secsTo(m_clock()) >= kNotifyCodeLifetimeSeconds)
        return notifyError(400, "code_expired", QStringLiteral("That code has run out. Send a new code."));
    if (standing->attempts >= site.verifyAttempts)
        return notifyError(429, "too_many_attempts",
                           QStringLiteral("Too many tries. Send a new code to start again."));
    // A JSON integer above the signed range arrives unsigned. Capping it keeps the cast from
    // turning negative: 18446744073709551615 becomes 2147483647 and fails the range test below.
    const qint64 number = given->is_int64()
                              ? given->get_int64()
                              : qint64(std::min<std::uint64_t>(given->get_uint64(), 0x7fffffff));
    // The range test runs first, so the cast to int cannot cut a large number down to a valid
    // code. A number out of range costs a try as well.
    if (number < 100000 || number > 999999 || !verifyContactMethod(site, method->id, int(number))) {
        // The entry is still there, because verifyContactMethod erases it only on a match. With a
        // limit of 3, the first wrong code leaves 2.
        ++standing->attempts;
        return notifyError(400, "code_invalid", QStringLiteral("That code doesn't match."),
                           {{"attemptsRemaining", std::max(0, site.verifyAttempts - standing->attempts)}});
    }
    return jsonReply(200, methodJson(site, *method));
}

Reply NotifyBook::resend(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    SiteGoAlert &site = *c.site;
    GoAlertContactMethod *method = ownMethod(site, c.goAlertUser, call.captures.value(1));
    if (!method)
        return methodGone();
    // A stopped method may ask for a code too, which is its way back to working.
    if (!method->pending && !method->disabled)
        return notifyError(409, "already_verified",
                           QStringLiteral("This contact method is already checked."));
    const QDateTime now = m_clock();
    // With no stored code there is nothing to wait for, as after a successful verification.
    if (const std::optional<VerificationCode> last = code(method->id)) {
        const QDateTime ends = last->lastSentAt.addSecs(kNotifyResendSeconds);
        // At the exact end of the cooldown a resend is allowed. If the last send was 10 seconds
        // ago, retryAfter is the cooldown length less 10.
        if (ends > now)
            return notifyError(429, "resend_cooldown",
                               QStringLiteral("Wait a moment before asking for another code."),
                               {{"retryAfter", now.secsTo(ends)}, {"cooldownEndsAt", isoOrNull(ends)}});
    }
    // Tells the client whether the earlier message still holds the right code.
    bool same = false;
    sendContactMethodVerification(site, method->id, &same);
    return jsonReply(200,
                     boost::json::object{{"sameCode", same},
                                         {"cooldownEndsAt", isoOrNull(now.addSecs(kNotifyResendSeconds))}});
}

// Replaces all timings of one method. Every check comes before the first deletion, so a refusal
// leaves the old rules in place.
Reply NotifyBook::setRules(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    SiteGoAlert &site = *c.site;
    GoAlertContactMethod *method = ownMethod(site, c.goAlertUser, call.captures.value(1));
    if (!method)
        return methodGone();
    const std::optional<boost::json::object> body = jsonObjectBody(call);
    const boost::json::value *after = body ? body->if_contains("afterMinutes") : nullptr;
    if (!after || !after->is_array())
        return notifyError(400, "invalid_request",
                           QStringLiteral("Send afterMinutes as a list of whole minutes."));
    // The set drops repeats and sorts: [5, 0, 5] becomes 0 and 5, and counts as two rules against
    // the limit.
    std::set<int> delays;
    for (const boost::json::value &m : after->get_array()) {
        if (!m.is_int64() || m.get_int64() < 0 || m.get_int64() > kGoAlertMaxDelayMinutes)
            return notifyError(400, "invalid_delay",
                               QStringLiteral("Each timing is a whole number of minutes from 0 to %1.")
                                   .arg(kGoAlertMaxDelayMinutes));
        delays.insert(int(m.get_int64()));
    }
    const boost::json::value *acknowledge = body->if_contains("acknowledgeSilent");
    // An empty list would leave the method silent, so it needs acknowledgeSilent set to true; any
    // other value counts as not confirmed.
    if (delays.empty() && !(acknowledge && acknowledge->is_bool() && acknowledge->get_bool()))
        return notifyError(
            409, "acknowledge_silent",
            QStringLiteral("Nothing would be routed to this contact method. Confirm that first."));
    // This method's old rules are about to go and do not count against the limit. With a limit of
    // 10, 8 rules on the user's other methods and 3 new timings make 11, which is refused.
    QStringList old;
    int others = 0;
    for (const GoAlertNotificationRule &r : site.rules) {
        if (r.contactMethodId == method->id)
            old << r.id;
        else if (site.methodOwner.value(r.contactMethodId) == c.goAlertUser)
            ++others;
    }
    if (others + int(delays.size()) > site.rulesPerUser)
        return notifyError(
            409, "rule_limit",
            QStringLiteral("That is more timings than this site allows (%1 in all).").arg(site.rulesPerUser));
    // GoAlert replaces rules only one by one: remove them all, then add each.
    deleteAll(site, old);
    // The method pointer is still good here, because the deleted ids were all rule ids and the
    // method list was not touched.
    for (int d : delays)
        createUserNotificationRule(site, method->id, d);
    return jsonReply(200, methodJson(site, *method));
}

// Changes the label, the status updates or both. Both are checked before either is stored, so a
// bad one does not leave the other half applied.
Reply NotifyBook::patchMethod(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    SiteGoAlert &site = *c.site;
    GoAlertContactMethod *method = ownMethod(site, c.goAlertUser, call.captures.value(1));
    if (!method)
        return methodGone();
    const std::optional<boost::json::object> body = jsonObjectBody(call);
    const boost::json::value *label = body ? body->if_contains("label") : nullptr;
    const boost::json::value *updates = body ? body->if_contains("statusUpdates") : nullptr;
    // At least one field is needed, and a field that is present must have the right type even if
    // the other is fine.
    if ((!label && !updates) || (label && !label->is_string()) || (updates && !updates->is_bool()))
        return notifyError(400, "invalid_request",
                           QStringLiteral("Send a label (text) or statusUpdates (true or false)."));
    if (method->managed)
        return notifyError(409, "managed_method",
                           QStringLiteral("This app's route is set up for you and cannot be changed."));
    std::optional<QString> name;
    if (label) {
        name = stringAt(*body, "label").trimmed();
        if (name->isEmpty() || name->size() > 64)
            return notifyError(400, "invalid_label",
                               QStringLiteral("Give it a name of up to 64 characters."));
    }
    std::optional<QString> status;
    if (updates) {
        // Sending the value it already has is refused as well, since the lock is tested and not
        // the change.
        if (forcedStatusUpdates(method->statusUpdates))
            return notifyError(409, "status_updates_locked",
                               QStringLiteral("Status updates can't be changed for this contact method."));
        status = updates->get_bool() ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED");
    }
    // A field the client left out is passed without a value and stays as it was.
    updateUserContactMethod(site, method->id, name, status);
    return jsonReply(200, methodJson(site, *method));
}

// Removes a user's own method with its rules and code. The managed push method is refused here and
// is switched off through disablePush.
Reply NotifyBook::deleteMethod(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    SiteGoAlert &site = *c.site;
    GoAlertContactMethod *method = ownMethod(site, c.goAlertUser, call.captures.value(1));
    if (!method)
        return methodGone();
    if (method->managed)
        return notifyError(409, "managed_method",
                           QStringLiteral("Turn push off to stop using this app for alarms."));
    // The method pointer must not be used after this, as the entry it pointed to is gone.
    deleteAll(site, {method->id});
    // Asked after the deletion, so it speaks of what remains. The warning does not hold the
    // deletion back.
    const bool left = anyLive(site, c.goAlertUser);
    return jsonReply(200,
                     boost::json::object{{"deleted", true},
                                         {"warning", left ? boost::json::value(nullptr)
                                                          : boost::json::value("no_reachable_method_left")}});
}

// Creates the managed method on first use, and later only gives it back its rule. When push is
// already live nothing changes and the same method is returned.
Reply NotifyBook::enablePush(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    SiteGoAlert &site = *c.site;
    GoAlertContactMethod *method = nullptr;
    for (GoAlertContactMethod &m : site.methods)
        if (m.managed && site.methodOwner.value(m.id) == c.goAlertUser)
            method = &m;
    if (!method) {
        // The push bridge is the backend's own webhook: it reads the code itself.
        GoAlertContactMethod bridge;
        bridge.type = QStringLiteral("WEBHOOK");
        bridge.name = QStringLiteral("Vorantis app");
        bridge.value = QStringLiteral("https://push.vorantis.test/goalert/") + site.slug + QLatin1Char('/') +
                       c.goAlertUser;
        bridge.formattedValue = QStringLiteral("Vorantis app");
        bridge.statusUpdates = QStringLiteral("ENABLED_FORCED");
        bridge.managed = true;
        // The three steps depend on their order: the send stores the code that is read on the next
        // line without a check, and verifying clears the flags, so the rule at minute 0 takes
        // effect at once.
        const QString id = createUserContactMethod(site, c.goAlertUser, std::move(bridge), 0);
        sendContactMethodVerification(site, id);
        verifyContactMethod(site, id, code(id)->code);
        // Looked up again because the new method was moved into the list.
        method = ownMethod(site, c.goAlertUser, id);
    } else if (stateOf(site, *method) != QLatin1String("live")) {
        // After disablePush the method is verified but has no rules, so one rule at minute 0 makes
        // it live again.
        createUserNotificationRule(site, method->id, 0);
    }
    return jsonReply(200, boost::json::object{{"method", methodJson(site, *method)}});
}

// Removes the rules and keeps the verified method, so enablePush needs no new code. Calling it
// again finds no rules and gives the same answer.
Reply NotifyBook::disablePush(const Call &call)
{
    auto asked = caller(call);
    if (Reply *refused = std::get_if<Reply>(&asked))
        return *refused;
    const Caller &c = std::get<Caller>(asked);
    if (const std::optional<Reply> refused = unreachable(*c.plantSite, c.site, c.goAlertUser))
        return *refused;
    SiteGoAlert &site = *c.site;
    for (GoAlertContactMethod &m : site.methods) {
        if (!m.managed || site.methodOwner.value(m.id) != c.goAlertUser)
            continue;
        // The route stays; nothing is routed to it any more.
        QStringList rules;
        for (const GoAlertNotificationRule &r : site.rules)
            if (r.contactMethodId == m.id)
                rules << r.id;
        // Only rule ids are passed, so the method list being walked does not change and m can
        // still be turned into JSON.
        deleteAll(site, rules);
        return jsonReply(200, boost::json::object{{"method", methodJson(site, m)}});
    }
    return notifyError(404, "method_not_found", QStringLiteral("Push is not set up for you at this site."));
}

// The handlers capture this, so the book has to live as long as the server can call its routes.
void NotifyBook::install(HttpServer &server)
{
    // Each group takes one path segment; the slug comes first and the method id second, and
    // handlers read the captures by that position.
    const QString site = QStringLiteral("/me/notify/([^/]+)");
    const QString method = site + QStringLiteral("/methods/([^/]+)");
    server.route("GET", site, [this](const Call &call) { return read(call); });
    server.route("POST", site + QStringLiteral("/methods"),
                 [this](const Call &call) { return addMethod(call); });
    server.route("POST", method + QStringLiteral("/verify"),
                 [this](const Call &call) { return verify(call); });
    server.route("POST", method + QStringLiteral("/resend"),
                 [this](const Call &call) { return resend(call); });
    server.route("PUT", method + QStringLiteral("/rules"),
                 [this](const Call &call) { return setRules(call); });
    server.route("PATCH", method, [this](const Call &call) { return patchMethod(call); });
    server.route("DELETE", method, [this](const Call &call) { return deleteMethod(call); });
    server.route("POST", site + QStringLiteral("/push"),
                 [this](const Call &call) { return enablePush(call); });
    server.route("DELETE", site + QStringLiteral("/push"),
                 [this](const Call &call) { return disablePush(call); });
}

} // namespace sim
