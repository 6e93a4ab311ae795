/*
 * Derives what the About section shows from the app version, the patch status and the app config.
 * The providers hold no state of their own: they watch their sources and turn the values into
 * text, a summary or links. The summary rules sit in a plain function, which aboutSummaryProvider
 * feeds with the watched values.
 */
#include "app/features/settings/about_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/update/app_version.h"

namespace vo {

const reactive::Provider<std::optional<QString>> aboutPatchProvider =
    reactive::Provider<std::optional<QString>>(
        QStringLiteral("aboutPatchProvider"), [](reactive::Ref &ref) -> std::optional<QString> {
            const reactive::AsyncValue<PatchStatus> status = ref.watch(patchStatusProvider);
            const PatchStatus *s = status.valueOrNull();
            // Loading and failure are ruled out first, so a value still held in those states is
            // not shown as current.
            if (status.isLoading() || status.hasError() || !s || !s->available || !s->patch)
                return std::nullopt;
            return QString::number(*s->patch);
        });

const reactive::Provider<bool> aboutPlannedProvider =
    reactive::Provider<bool>(QStringLiteral("aboutPlannedProvider"), [](reactive::Ref &) { return false; });

SettingsSummary aboutSummaryFor(bool updateReady, const reactive::AsyncValue<QString> &version,
                                const reactive::AsyncValue<PatchStatus> &patch)
{
    // Comes first, so a waiting update is announced even while the version is loading or has
    // failed.
    if (updateReady)
        return {QStringLiteral("Update ready"), false};
    const QString *v = version.valueOrNull();
    // An error counts only when there is no version to show.
    if (!v && version.hasError())
        return {QStringLiteral("Unknown"), true};
    if (!v)
        return {};
    // "1.9.2 (31)" without a patch becomes "v1.9.2 (31)".
    QString text = QStringLiteral("v") + *v;
    if (const PatchStatus *p = patch.valueOrNull(); p && p->patch)
        text += QStringLiteral(" · patch ") + QString::number(*p->patch);
    return {text, false};
}

const reactive::Provider<SettingsSummary> aboutSummaryProvider =
    reactive::Provider<SettingsSummary>(QStringLiteral("aboutSummaryProvider"), [](reactive::Ref &ref) {
        return aboutSummaryFor(ref.watch(updateReadyProvider), ref.watch(appVersionProvider),
                               ref.watch(patchStatusProvider));
    });

const reactive::Provider<AboutLegalLinks> aboutLegalLinksProvider =
    reactive::Provider<AboutLegalLinks>(QStringLiteral("aboutLegalLinksProvider"), [](reactive::Ref &ref) {
        return ref.watch(appConfigProvider.select([](const std::shared_ptr<const AppConfig> &config) {
            return AboutLegalLinks{config->privacyUrl(), config->termsUrl()};
        }));
    });

} // namespace vo
