#pragma once

// A keyring whose unlock prompt nobody answers: no call completes until the
// test gives up on them, as the session bus does after its own time-out, so
// that the calls' frames end before the test does.

#include "app/core/platform/secure_storage.h"
#include "lib/async/shared_task.h"

#include <vector>

namespace vo::test {

class SilentKeyring final : public SecureStorage {
public:
    int calls = 0;

    QCoro::Task<std::optional<QString>> read(QString) override;
    QCoro::Task<> write(QString, QString) override;
    QCoro::Task<> remove(QString) override;

    // Fails every call still waiting.
    void giveUp();

private:
    QCoro::Task<> wait();
    std::vector<async::Completer<void>> m_pending;
};

} // namespace vo::test
