#pragma once

// The backend's command endpoints of one site, under /clients/<site>/commands:
// the catalogue, the site's runs, one run, a command's history, and the
// step-up challenge that must be answered before a command runs. The client
// never starts a run: the backend does once the challenge is answered.

#include "app/features/commands/site_command.h"
#include "app/features/stepup/stepup_challenge.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace http {
class Client;
}

namespace vo {

class OrbendCommandsClient {
public:
    explicit OrbendCommandsClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendCommandsClient() = default;

    // Each throws StepUpException for an HTTP error; other errors pass
    // unchanged. A site, command or run id that is empty, "." or ".." is
    // refused (a StepUpException without a status) before anything is sent.
    virtual QCoro::Task<SiteCommandList> list(QString site);
    // The site's recent runs, as the backend orders them.
    virtual QCoro::Task<std::vector<CommandRun>> runs(QString site);
    virtual QCoro::Task<CommandRun> runStatus(QString site, QString runId);
    virtual QCoro::Task<std::vector<CommandRun>> commandHistory(QString site, QString commandId);
    // Posted once (the transport never repeats it), bound to the confirmed
    // text by its digest and stamped with `now`.
    virtual QCoro::Task<StepUpChallenge> challenge(QString site, QString commandId, QString confirmationText,
                                                   QDateTime now);

private:
    std::shared_ptr<http::Client> m_http;
};

// Rebuilt with the backend HTTP client.
extern const reactive::Provider<std::shared_ptr<OrbendCommandsClient>> orbendCommandsClientProvider;

// The SHA-256 of the text's UTF-8 bytes exactly as given (no trimming, no
// normalisation), as 64 lowercase hexadecimal digits.
QString confirmationTextSha256(const QString &text);

} // namespace vo
