#pragma once

// What the About section shows: the version, the running patch and the legal links.

#include "app/core/update/patch_updates.h"
#include "app/features/settings/settings_summary.h"
#include "lib/reactive/reactive.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vo {

// The running patch's number as text; none while loading, failed, without the
// patch service or without a patch.
extern const reactive::Provider<std::optional<QString>> aboutPatchProvider;

// Rows declared but not offered yet ("Restart to update", "Licences"): always false.
extern const reactive::Provider<bool> aboutPlannedProvider;

// "Update ready" while a patch waits for a restart; "Unknown" (attention) when
// the version cannot be read; nothing until it is known; else "v2.4.0 (57)",
// with " · patch 3" when a patch runs.
SettingsSummary aboutSummaryFor(bool updateReady, const reactive::AsyncValue<QString> &version,
                                const reactive::AsyncValue<PatchStatus> &patch);
extern const reactive::Provider<SettingsSummary> aboutSummaryProvider;

struct AboutLegalLinks {
    QUrl privacyPolicy;
    QUrl termsOfService;
    bool operator==(const AboutLegalLinks &) const = default;
};
// The maker's web site's /privacy-policy and /terms-of-service.
extern const reactive::Provider<AboutLegalLinks> aboutLegalLinksProvider;

} // namespace vo
