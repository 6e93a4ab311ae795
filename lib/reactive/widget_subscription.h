#pragma once

// Subscriptions owned by a widget: a QObject child, so the subscription ends
// when the widget is destroyed.

#include "lib/reactive/container.h"

#include <QObject>

namespace reactive {

class WidgetSubscription final : public QObject {
public:
    WidgetSubscription(Subscription sub, QObject *owner) : QObject(owner), m_sub(std::move(sub)) {}
    void close() { m_sub.close(); }
    bool isActive() const { return m_sub.isActive(); }

private:
    Subscription m_sub;
};

// Calls cb with the provider's value now (unless fireImmediately is false) and
// on every change, for as long as owner lives.
template <typename P, typename F>
WidgetSubscription *listen(Container &container, const P &provider, QObject *owner, F &&cb,
                           bool fireImmediately = true)
{
    return new WidgetSubscription(container.listen(provider, std::forward<F>(cb), fireImmediately), owner);
}

} // namespace reactive
