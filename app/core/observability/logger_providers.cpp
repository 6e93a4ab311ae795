/*
 * Supplies a default AppLogger: system clock, 500 records of history, no observers attached yet.
 */
#include "app/core/observability/logger_providers.h"

namespace vo {

const reactive::Provider<std::shared_ptr<AppLogger>> loggerProvider =
    reactive::Provider<std::shared_ptr<AppLogger>>(
        QStringLiteral("loggerProvider"), [](reactive::Ref &) { return std::make_shared<AppLogger>(); });

} // namespace vo
