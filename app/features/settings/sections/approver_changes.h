#pragma once

// Removing a device from the user's approval devices and allowing a removed
// one again, one change at a time, as a value the security card draws: which
// device is changing, and what to tell when the change ended.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

// A QObject only so that the change under way can tell it is gone.
class ApproverChanges final : public QObject {
public:
    enum class Change { remove, allow };

    explicit ApproverChanges(reactive::Container &container);

    // The device whose change is under way.
    const std::optional<QString> &running() const { return running_; }
    // When a change starts and when it ended.
    std::function<void()> onChanged;
    // What a change that ended has to say: its failure in words (else
    // `failureText`), or `doneText` when it showed only in the overview read
    // after its answer was lost. Told before the change counts as ended.
    std::function<void(const QString &)> onTold;

    // Starts the change, unless one is under way.
    void run(Change change, QString deviceId, QString failureText, QString doneText);

private:
    static QCoro::Task<> runChange(QPointer<ApproverChanges> self, reactive::Container *container,
                                   Change change, QString deviceId, QString failureText, QString doneText);

    reactive::Container *container_;
    std::optional<QString> running_;
};

} // namespace vo
