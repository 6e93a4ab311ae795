#pragma once

// What the live data feed tells the rest of the client: whether its socket is
// connected, and a counter that moves whenever pushed data refreshed a panel.
// The feed writes them; the freshness of the data on screen reads them.

#include "lib/reactive/reactive.h"

#include <optional>

namespace vo {

// none: not connected or dropped yet since start; true: connected; false: not.
class DataFeedStatus final : public reactive::Notifier<std::optional<bool>> {
public:
    std::optional<bool> build() override { return std::nullopt; }
    void set(bool connected) { setState(connected); }
};

// Moves whenever pushed data refreshed at least one panel.
class DataPushSignal final : public reactive::Notifier<int> {
public:
    int build() override { return 0; }
    void bump() { setState(state() + 1); }
};

extern const reactive::NotifierProvider<DataFeedStatus> dataFeedStatusProvider;
extern const reactive::NotifierProvider<DataPushSignal> dataPushSignalProvider;

} // namespace vo
