/*
 * Joins a version and a build number into one display text, and serves that text for the values
 * compiled into this build.
 */
#include "app/core/update/app_version.h"

#ifndef VO_BUILD_NUMBER
#define VO_BUILD_NUMBER ""
#endif

namespace vo {

QString appVersionText(const QString &version, const QString &buildNumber)
{
    // Trimmed first, so a build number of only spaces adds no empty brackets.
    const QString build = buildNumber.trimmed();
    return build.isEmpty() ? version : version + QStringLiteral(" (") + build + QLatin1Char(')');
}

const reactive::FutureProvider<QString> appVersionProvider = reactive::FutureProvider<QString>(
    QStringLiteral("appVersionProvider"), [](reactive::Ref &) -> QCoro::Task<QString> {
        co_return appVersionText(QStringLiteral(VO_VERSION), QStringLiteral(VO_BUILD_NUMBER));
    });

} // namespace vo
