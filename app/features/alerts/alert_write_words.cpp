/*
 * Turns the failure or the late-settled outcome of an alert write into the sentence the user
 * reads, and decides whether trying again is offered. The type of the exception selects one of the
 * texts in AlertWriteWords, and alertWriteWordsFor fills in what became of the answer. For
 * acknowledgements, tellAcknowledgeOutcome joins the two decisions and shows the result on the
 * snack bar.
 */
#include "app/features/alerts/alert_write_words.h"

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_source.h"

namespace vo::alerts {

// With "%1, but this alarm is acknowledged." and false this gives "The answer was lost on the way,
// but this alarm is acknowledged."; a marker inside the sentence takes the cause in lower case.
QString alertWriteWordsFor(const QString &words, bool serverError)
{
    const QString cause = serverError ? QStringLiteral("the server had a problem")
                                      : QStringLiteral("the answer was lost on the way");
    // Capitalised where the cause opens the sentence.
    if (words.startsWith(QLatin1String("%1")))
        return words.arg(cause.left(1).toUpper() + cause.mid(1));
    return words.arg(cause);
}

QString alertWriteFailureText(std::exception_ptr failure, const AlertWriteWords &words)
{
    if (std::optional<QString> readOnly = actingReadOnlyText(failure))
        return *readOnly;
    // A null failure is not rethrown, which would be undefined, and ends at the general words.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const AlertWriteUnsettled &e) {
        return alertWriteWordsFor(e.mayHaveLanded ? words.mayHave : words.notDone, e.serverError);
    } catch (const AlertActionRefused &e) {
        return e.message();
    } catch (const AuthException &) {
        return words.forbidden; // 401 after the token's refresh, 403
    } catch (const ApiException &e) {
        // An error with no status, or one below 500, falls out of the handler to the general words
        // at the end.
        if (e.status && *e.status >= 500)
            // A gateway's 502 or 504 that was never read back may have gone through.
            return writeOutcomeUnknown(e) ? alertWriteWordsFor(words.mayHave, true) : words.serverFault;
    } catch (const NetworkException &) {
        return alertWriteWordsFor(words.mayHave, false); // lost, and never read back
    } catch (...) {
    }
    return words.other;
}

// The texts are matched to the struct's fields by position, so their order must follow its
// declaration.
const AlertWriteWords kAcknowledgeWords{
    QStringLiteral("Couldn't acknowledge this alarm. You may not have permission."),
    QStringLiteral("Couldn't acknowledge this alarm: the server had a problem. Try again in a moment."),
    kAcknowledgeFailed,
    QStringLiteral("Couldn't acknowledge this alarm: %1 and it was not acknowledged. Try again."),
    QStringLiteral("%1: this alarm may have been acknowledged. Check the list before trying again."),
    QStringLiteral("%1, but this alarm is acknowledged."),
};

QString acknowledgeFailureText(std::exception_ptr failure)
{
    return alertWriteFailureText(failure, kAcknowledgeWords);
}

bool acknowledgeWorthRetrying(std::exception_ptr failure)
{
    if (!failure || actingReadOnlyText(failure))
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const AlertWriteUnsettled &e) {
        // Read back as not done, the write can be repeated; if it may have landed, it must not be.
        return !e.mayHaveLanded;
    } catch (const AlertActionRefused &) {
        return false;
    } catch (const AuthException &) {
        return false;
    } catch (const AppException &e) {
        // A network failure or an unknown outcome may hide a write that went through, so neither
        // offers a retry.
        return !writeOutcomeUnknown(e) && !dynamic_cast<const NetworkException *>(&e);
    } catch (...) {
    }
    return false;
}

void tellAcknowledgeOutcome(const QPointer<SolvaneSnackHost> &host, const QString &madeIn,
                            std::exception_ptr failure, std::optional<AlertWriteOutcome> outcome,
                            std::function<void()> retry)
{
    // The pointer turns null when the host is destroyed, which can happen while the write is under
    // way.
    if (!host)
        return;
    if (failure) {
        // A failed acknowledgement of an alarm stays until it is read and put
        // away, or the user leaves the screen (or the session) it was made in.
        const bool again = retry && acknowledgeWorthRetrying(failure);
        // Without a sound retry, or without a callback, the button reads "OK" and carries an empty
        // function.
        host->showIn(madeIn, acknowledgeFailureText(failure),
                     SolvaneSnackHost::Action{again ? QStringLiteral("Try again") : QStringLiteral("OK"),
                                              again ? std::move(retry) : std::function<void()>()});
        return;
    }
    // Reached only without a failure; a missing outcome is treated like an answered one and shows
    // nothing.
    if (outcome && *outcome != AlertWriteOutcome::answered)
        host->showIn(madeIn, alertWriteWordsFor(kAcknowledgeWords.doneAfterAll,
                                                *outcome == AlertWriteOutcome::doneDespiteServerError));
}

} // namespace vo::alerts
