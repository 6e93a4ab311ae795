// The wake lock over the host's channel: what it asks the host for, and that
// a refusal or a fault of the host never reaches the caller.

#include "app/core/platform/wake_lock.h"
#include "lib/async/spawn.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::ChannelReply;

// Plays the host's side of the channel and gives one fixed kind of answer for its whole life, so
// each test pass covers one host behaviour.
class FakeWakeLockChannel : public platform::Channel {
public:
    enum class Answer { ok, error, notImplemented, throws };
    explicit FakeWakeLockChannel(Answer answer) : m_answer(answer) {}
    QString name() const override { return QStringLiteral("wake_lock"); }
    QFuture<ChannelReply> invoke(const QString &method, const QVariantList &) override
    {
        // Recorded before the answer is chosen, so a call that ends in a throw is counted too.
        calls << method;
        switch (m_answer) {
        case Answer::ok:
            return ready(ChannelReply::success());
        case Answer::error:
            return ready(ChannelReply::error(QStringLiteral("inhibit-failed"), QStringLiteral("denied")));
        case Answer::notImplemented:
            return ready(ChannelReply::notImplemented(method));
        case Answer::throws:
            break;
        }
        // Thrown from invoke() itself, so the caller gets no future at all and cannot rely on
        // handling the fault in a reply.
        throw std::runtime_error("host fault");
    }
    QStringList calls;

private:
    Answer m_answer;
};

TEST(WakeLock, AsksTheHostToEnableThenDisableWhateverItAnswers)
{
    using A = FakeWakeLockChannel::Answer;
    QStringList reported;
    async::setErrorReporter([&](std::exception_ptr, const QString &context) { reported << context; });
    for (A answer : {A::ok, A::error, A::notImplemented, A::throws}) {
        platform::ChannelRegistry registry;
        auto channel = std::make_shared<FakeWakeLockChannel>(answer);
        registry.registerChannel(channel);
        std::shared_ptr<vo::WakeLockService> lock = vo::wakeLockServiceFor(&registry);
        // A registry that has the channel must give the channel-backed service; the no-op one
        // would pass the no-throw checks below without asking anything.
        ASSERT_TRUE(std::dynamic_pointer_cast<vo::ChannelWakeLockService>(lock));
        EXPECT_NO_THROW(lock->acquire());
        EXPECT_NO_THROW(lock->release());
        // Lets queued reply handling run, so that an error raised there would reach the reporter
        // before the check at the end.
        vo::test::drainEvents();
        // The exact list also shows that a refused "enable" is neither repeated nor a reason to
        // skip "disable".
        EXPECT_EQ(channel->calls, (QStringList{QStringLiteral("enable"), QStringLiteral("disable")}))
            << int(answer);
    }
    // The reporter refers to the local list, so it is taken out before that list goes away.
    async::setErrorReporter({});
    EXPECT_TRUE(reported.isEmpty()) << reported.join(QLatin1Char(' ')).toStdString();
}

TEST(WakeLock, WithoutTheHostsChannelNothingIsAsked)
{
    platform::ChannelRegistry empty;
    // A null registry and one with no channels must both give the no-op service. The casts give
    // both entries the one pointer type that the list needs.
    for (const platform::ChannelRegistry *registry :
         {static_cast<const platform::ChannelRegistry *>(nullptr),
          static_cast<const platform::ChannelRegistry *>(&empty)}) {
        auto lock = vo::wakeLockServiceFor(registry);
        EXPECT_TRUE(std::dynamic_pointer_cast<vo::NoopWakeLockService>(lock));
        lock->acquire();
        lock->release();
    }
}

} // namespace
