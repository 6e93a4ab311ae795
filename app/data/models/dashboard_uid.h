#pragma once

#include <QStringView>

namespace vo {

// What Grafana accepts as a dashboard's uid: 1 to 40 ASCII letters, digits,
// "-" and "_". Anything else names no dashboard, and never goes into a path.
bool isDashboardUid(QStringView uid);

} // namespace vo
