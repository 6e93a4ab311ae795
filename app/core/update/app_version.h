#pragma once

#include "lib/reactive/providers.h"

#include <QString>

namespace vo {

// "2.4.0 (57)", or just "2.4.0" when the build number is empty.
QString appVersionText(const QString &version, const QString &buildNumber);

// This build's version with its build number (a build setting, empty unless set).
extern const reactive::FutureProvider<QString> appVersionProvider;

} // namespace vo
