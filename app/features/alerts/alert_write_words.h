#pragma once

// What the user reads of a failed alert write (acknowledge, shelve,
// un-shelve), wherever it was made: the overview's alarm band and the alerts
// screen say the same in the same words.

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace vo {
class SolvaneSnackHost;
}

namespace vo::alerts {

enum class AlertWriteOutcome;

// What the user reads of one kind of alert write: by the failure (only a 401
// or 403 speaks of permission; a 5xx is the server's fault), and, when the
// failure left its outcome open, by what was read back afterwards. In the
// last three "%1" is what happened to the answer: "the answer was lost on the
// way" (no answer came), or "the server had a problem" (a 502 or 504 came);
// capitalised where it opens the sentence.
struct AlertWriteWords {
    QString forbidden;    // refused as not allowed
    QString serverFault;  // the server's own error, its outcome not in doubt
    QString other;        // anything else
    QString notDone;      // read back: not done
    QString mayHave;      // read back: it could not be told
    QString doneAfterAll; // read back: done
};
// A read-only view-as refusal, and an action the alert itself rules out, say
// so in their own words; every other failure takes the words given.
QString alertWriteFailureText(std::exception_ptr failure, const AlertWriteWords &words);
// The words' sentence of a finding, for an answer lost (false) or a server
// error in its place (true).
QString alertWriteWordsFor(const QString &words, bool serverError);

inline const QString kAcknowledgeFailed = QStringLiteral("Couldn't acknowledge this alarm. Try again.");
extern const AlertWriteWords kAcknowledgeWords;
// A read-only view-as refusal says so; every other failure by kAcknowledgeWords.
QString acknowledgeFailureText(std::exception_ptr failure);
// The failure says the acknowledgement was not made: trying again cannot make
// it twice, and may help.
bool acknowledgeWorthRetrying(std::exception_ptr failure);

// Tells the outcome of an acknowledgement on the snack bar: a failure in
// words that stay until the user dismisses them ("Try again" runs `retry`
// where trying again is sound), or that it went through although its answer
// was lost. An acknowledgement answered as done says nothing. `madeIn` is the
// host's place when the acknowledgement began: once the window has left it,
// nothing is said.
void tellAcknowledgeOutcome(const QPointer<SolvaneSnackHost> &host, const QString &madeIn,
                            std::exception_ptr failure, std::optional<AlertWriteOutcome> outcome,
                            std::function<void()> retry);

} // namespace vo::alerts
