/*
 * Builds the settings section for the brand, the version and the legal links as one shared
 * description, not as live widgets. Rows hold the addresses of providers instead of values, so a
 * changed version or link needs no new section. The small providers ahead of the section each
 * narrow a wider source to the one value a row takes. The brand card has no such data behind it
 * and is stored as a function that builds its widget from a context.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/core/update/app_version.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/settings/about_providers.h"

namespace vo {

namespace {

// The version once known; while it reloads or after a failure, the last one known.
const reactive::Provider<std::optional<QString>>
    aboutVersionTextProvider(QStringLiteral("aboutVersionTextProvider"),
                             [](reactive::Ref &ref) -> std::optional<QString> {
                                 const reactive::AsyncValue<QString> version = ref.watch(appVersionProvider);
                                 // Before a first version is known there is no pointer, and the
                                 // row gets an empty optional. The text is returned by value, so
                                 // nothing refers to the local version once the lambda ends.
                                 if (const QString *v = version.valueOrNull())
                                     return *v;
                                 return std::nullopt;
                             });

// A row's condition is a bool provider while its value is the patch itself, hence two providers
// for one row. Only presence is tested, so the content of the patch does not matter here.
const reactive::Provider<bool> aboutPatchVisibleProvider(QStringLiteral("aboutPatchVisibleProvider"),
                                                         [](reactive::Ref &ref) {
                                                             return ref.watch(aboutPatchProvider).has_value();
                                                         });

// The link row takes the address of a QUrl provider, so the one field is lifted out of the legal
// links here. The dependency is on the links as a whole.
const reactive::Provider<QUrl>
    aboutPrivacyUrlProvider(QStringLiteral("aboutPrivacyUrlProvider"), [](reactive::Ref &ref) {
        return ref.watch(aboutLegalLinksProvider).privacyPolicy;
    });

const reactive::Provider<QUrl>
    aboutTermsUrlProvider(QStringLiteral("aboutTermsUrlProvider"), [](reactive::Ref &ref) {
        return ref.watch(aboutLegalLinksProvider).termsOfService;
    });

QWidget *brandCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QString(), ctx.widget);
    // The mark takes its size from the spacing of the card, so the card has to exist first. Mark
    // and header are made without a parent and handed on, the mark to the header and the header to
    // the card.
    auto *mark = new VorantisMark(voSpacing(card).avatarLarge);
    auto *header = new SolvaneIdentityHeader(mark, QStringLiteral("Vorantis"));
    header->setSubtitle(QStringLiteral("by Vorantis Technologies"));
    header->setSemanticLabel(QStringLiteral("Vorantis, by Vorantis Technologies"));
    card->addRow(header);
    return card;
}

} // namespace

SettingsSectionRef aboutSection()
{
    // Built on the first call and shared by all later ones. The result is const, so no holder can
    // alter what the others see.
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("about");
        s.title = QStringLiteral("About");
        s.icon = u'\uE0F9';
        s.description = QStringLiteral("Version and the legal bits.");
        s.group = SettingsGroup::support;
        s.order = 1;
        s.summary = &aboutSummaryProvider;

        // The leading null means that no provider decides whether the block shows.
        s.blocks.push_back({nullptr, SettingsColumn::start, SettingsCustomBlock{brandCard}});

        SettingsCardBlock version{QStringLiteral("Version"), {}};
        version.items.push_back(
            {QStringLiteral("Version"), nullptr, SettingsValue{&aboutVersionTextProvider}});
        // Condition and value both derive from aboutPatchProvider, so they agree: with no patch
        // the condition is false.
        version.items.push_back(
            {QStringLiteral("Patch"), &aboutPatchVisibleProvider, SettingsValue{&aboutPatchProvider}});
        version.items.push_back({QStringLiteral("Restart to update"), &aboutPlannedProvider,
                                 SettingsAction{QString(), u'\uE455', false,
                                                [](SettingsContext) -> QCoro::Task<> { co_return; }}});
        s.blocks.push_back({nullptr, SettingsColumn::start, std::move(version)});

        SettingsCardBlock legal{QStringLiteral("Legal"), {}};
        legal.items.push_back(
            {QStringLiteral("Privacy Policy"), nullptr, SettingsLink{u'\uE1FF', &aboutPrivacyUrlProvider}});
        legal.items.push_back(
            {QStringLiteral("Terms of Service"), nullptr, SettingsLink{u'\uE0CC', &aboutTermsUrlProvider}});
        legal.items.push_back({QStringLiteral("Licences"), &aboutPlannedProvider,
                               SettingsNavigate{std::nullopt, QStringLiteral("about/licences"), nullptr}});
        // The block is a local that is not used again, so it is moved in. Items must be added
        // before this point.
        s.blocks.push_back({nullptr, SettingsColumn::end, std::move(legal)});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
