/*
 * Turns a failure held in an exception_ptr into the sentence the user reads, or into nothing for a
 * cancelled passkey. stepUpErrorText rethrows the failure and chooses by its type. A
 * StepUpException goes on to stepUpExceptionText, which tries the fixed table first, then the
 * codes whose sentence needs data from the failure, and last fallbackText. The one thing kept
 * between calls is the table, built once and then read.
 */
#include "app/features/stepup/stepup_challenge.h"

#include "app/core/passkeys/passkey_bridge.h"

#include <QHash>

namespace vo {

namespace {

QString connectionText()
{
    return QStringLiteral("Check your connection and try again.");
}
QString genericText()
{
    return QStringLiteral("Couldn't verify. Try again.");
}
// Shared by the too_many_attempts code and by code_invalid with no attempts left, so that both
// endings read the same.
QString tooManyTriesText()
{
    return QStringLiteral("Too many tries. Start again.");
}

// The codes whose wording depends on nothing else.
const QHash<QString, QString> &fixedTexts()
{
    // Built on the first call and kept until the program ends, so the reference and iterators into
    // it stay valid for callers. Keep the keys unique: on a duplicate the later entry silently
    // replaces the earlier one.
    static const QHash<QString, QString> texts{
        {QStringLiteral("not_while_acting"),
         QStringLiteral("You can't do this while viewing as someone else.")},
        {QStringLiteral("factors_not_ready"), QStringLiteral("Set up two-step verification first.")},
        {QStringLiteral("command_not_available"), QStringLiteral("This command is no longer available.")},
        {QStringLiteral("command_changed"),
         QStringLiteral("This command changed since you confirmed it. Start again.")},
        {QStringLiteral("command_incomplete"),
         QStringLiteral("This command isn't ready to run yet — its setup at the site isn't finished. "
                        "Nothing was sent.")},
        {QStringLiteral("challenge_expired"), QStringLiteral("This verification expired. Start again.")},
        {QStringLiteral("challenge_consumed"),
         QStringLiteral("This verification was already used. Start again.")},
        {QStringLiteral("too_many_attempts"), tooManyTriesText()},
        {QStringLiteral("rung_unavailable"),
         QStringLiteral("That way of verifying isn't available right now. Try another.")},
        {QStringLiteral("passkey_invalid"),
         QStringLiteral("This device's passkey wasn't accepted. Try another way.")},
        {QStringLiteral("stepup_unavailable"),
         QStringLiteral("Verification is unavailable right now. Try again in a moment.")},
        {QStringLiteral("dispatch_failed"),
         QStringLiteral(
             "The command was not sent to the site, so nothing changed. Start again to try once more.")},
        {QStringLiteral("dispatch_unknown"),
         QStringLiteral(
             "The command may or may not have reached the site. Its record is being confirmed — check "
             "the run before trying again.")},
        {QStringLiteral("challenge_busy"),
         QStringLiteral("This verification is already being completed. Try again in a moment.")},
        {QStringLiteral("send_failed"),
         QStringLiteral("We couldn't send the code. Try again, or choose another way.")},
        {QStringLiteral("stepup_required"), QStringLiteral("Verify it is you first, then try again.")},
        {QStringLiteral("passkey_not_found"),
         QStringLiteral("That passkey isn't on your account any more. Try another way.")},
        {QStringLiteral("phone_invalid"),
         QStringLiteral("That mobile number isn't valid. Check it and try again.")},
        {QStringLiteral("passkey_login_disabled"),
         QStringLiteral("Passkey sign-in is turned off for this account. Use your password.")},
        {QStringLiteral("email_required"),
         QStringLiteral("Your account has no email address. Ask an admin to add one, then try again.")},
    };
    return texts;
}

// A blank detail counts as none, so the caller's own wording gets its turn: "  " gives nullopt,
// while " No access " gives "No access".
std::optional<QString> trimmedDetail(const StepUpException &e)
{
    if (!e.detail)
        return std::nullopt;
    const QString text = e.detail->trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// For a code the table does not know: the backend's detail, else by the cause.
QString fallbackText(const StepUpException &e)
{
    if (auto detail = trimmedDetail(e))
        return *detail;
    // The pointer form of dynamic_cast gives null for another type or for a null cause instead of
    // throwing, so each test just falls through to the next.
    if (dynamic_cast<const NetworkException *>(e.cause.get()))
        return connectionText();
    if (const auto *auth = dynamic_cast<const AuthException *>(e.cause.get())) {
        // Two reasons have wording of their own; any other reason leaves this block and ends in
        // the generic text.
        if (auth->reason == AuthFailureReason::actingReadOnly)
            return auth->message();
        if (auth->reason == AuthFailureReason::unauthorized)
            return QStringLiteral("You don't have permission to do this.");
    }
    return genericText();
}

QString stepUpExceptionText(const StepUpException &e)
{
    // A missing code becomes an empty string, which equals none of the codes compared below, so
    // such a failure ends in fallbackText.
    const QString code = e.code.value_or(QString());
    if (e.code) {
        // For a code in the table the fixed text wins, and a detail the backend sent along is not
        // shown.
        if (auto it = fixedTexts().constFind(code); it != fixedTexts().constEnd())
            return *it;
    }
    // Here the order is the reverse of the table's: the backend's detail is preferred and the
    // fixed sentence is the substitute.
    if (code == QLatin1String("role_insufficient"))
        return trimmedDetail(e).value_or(
            QStringLiteral("Your role cannot run this command. Nothing was sent."));
    // With no count only the first sentence is shown; with 1 it reads "That code isn't right. 1
    // try left."; with 3 it ends in "3 tries left."; with 0 it becomes the too-many-tries text.
    if (code == QLatin1String("code_invalid")) {
        if (!e.attemptsLeft)
            return QStringLiteral("That code isn't right.");
        // The test is <= 0 because stepUpFailure only clamps the number to the range of int, so a
        // negative count can arrive here.
        if (*e.attemptsLeft <= 0)
            return tooManyTriesText();
        const QString left = *e.attemptsLeft == 1
                                 ? QStringLiteral("1 try")
                                 : QString::number(*e.attemptsLeft) + QStringLiteral(" tries");
        return QStringLiteral("That code isn't right. ") + left + QStringLiteral(" left.");
    }
    if (code == QLatin1String("resend_cooldown")) {
        // Without a number there is nothing to count down, so the sentence names no time; with 30
        // seconds it reads "You can send a new code in 30s."
        if (!e.retryAfter)
            return QStringLiteral("Wait a moment before sending another code.");
        return QStringLiteral("You can send a new code in ") + QString::number(e.retryAfter->count()) +
               QStringLiteral("s.");
    }
    return fallbackText(e);
}

} // namespace

std::optional<QString> stepUpErrorText(const std::exception_ptr &error)
{
    // std::rethrow_exception must not be given a null pointer, so this case is settled before the
    // try.
    if (!error)
        return genericText();
    try {
        // Rethrowing is how the type inside an exception_ptr is found. The first handler that fits
        // wins, so a handler for a derived type has to stand before the one for its base.
        std::rethrow_exception(error);
    } catch (const StepUpException &e) {
        return stepUpExceptionText(e);
    } catch (const StepUpAnswerLost &e) {
        return e.message;
    } catch (const PasskeyCancelledException &) {
        // nullopt tells the caller that there is nothing to show, which is different from an empty
        // sentence.
        return std::nullopt;
    } catch (const PasskeyFailure &e) {
        return e.message();
    } catch (const PasskeyUnavailableException &e) {
        return e.message();
    } catch (const ActingReadOnlyException &e) {
        return e.message();
    } catch (const AuthException &e) {
        // A bare AuthException has wording for this one reason; the permission sentence in
        // fallbackText is reached only when the exception is the cause of a StepUpException.
        if (e.reason == AuthFailureReason::actingReadOnly)
            return e.message();
        return genericText();
    } catch (const NetworkException &) {
        return connectionText();
    } catch (...) {
        return genericText();
    }
}

} // namespace vo
