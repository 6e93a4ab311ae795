/*
 * Defines the two feed providers, both kept alive so that connection state and push counter
 * outlast their last watcher.
 */
#include "app/data/freshness/data_feed.h"

namespace vo {

const reactive::NotifierProvider<DataFeedStatus> dataFeedStatusProvider =
    reactive::NotifierProvider<DataFeedStatus>(QStringLiteral("dataFeedStatusProvider")).keepAlive();
const reactive::NotifierProvider<DataPushSignal> dataPushSignalProvider =
    reactive::NotifierProvider<DataPushSignal>(QStringLiteral("dataPushSignalProvider")).keepAlive();

} // namespace vo
