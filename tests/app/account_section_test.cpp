/*
 * Checks the two text helpers behind the account section: one puts an invisible break into an
 * email address, the other turns an account identity into the sentence shown for it.
 */
#include "app/features/settings/account_section.h"

#include <gtest/gtest.h>

using namespace vo;

TEST(AccountSection, EmailBreaksBeforeItsLastAtOnly)
{
    const QString zw = QString(QChar(0x200B));
    EXPECT_EQ(wrappableEmail(QStringLiteral("jo@north.example")), QStringLiteral("jo") + zw + QStringLiteral("@north.example"));
    // With two at signs the break goes before the second one, so a@b@c becomes a@b, U+200B, @c.
    EXPECT_EQ(wrappableEmail(QStringLiteral("a@b@c")), QStringLiteral("a@b") + zw + QStringLiteral("@c"));
    // Without an at sign, with it in first place, or with a null string, the input comes back
    // unchanged.
    for (const QString &same : {QStringLiteral("no-at"), QStringLiteral("@first"), QString()})
        EXPECT_EQ(wrappableEmail(same), same);
}

TEST(AccountSection, IdentityLabels)
{
    struct Case {
        AccountIdentity identity;
        QString label;
    };
    const QString mail = QStringLiteral("jo@example.com");
    // The third row sets the last flag together with a role while viewing as someone, and the
    // label names the role, not super admin.
    const std::vector<Case> cases = {
        {{false, mail, VoRole::manager, QStringLiteral("North Works"), false},
         QStringLiteral("Signed in as jo@example.com, Manager, at North Works")},
        {{false, mail, std::nullopt, std::nullopt, true}, QStringLiteral("Signed in as jo@example.com, super admin")},
        {{true, mail, VoRole::operatorRole, std::nullopt, true}, QStringLiteral("Viewing as jo@example.com, Operator")},
        {{false, QString(), std::nullopt, std::nullopt, false}, QStringLiteral("Signed in")},
        {{false, mail, VoRole::clientAdmin, std::nullopt, false}, QStringLiteral("Signed in as jo@example.com, Client admin")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(accountIdentityLabel(c.identity), c.label);
}
