/*
 * Pins down the sign-in rules that need no screen: how an address is checked and matched to a
 * sign-in method, which new passwords pass, what a link may open, which stage comes first and what
 * text a failure gets. Many tests walk a table of inputs and expected results. The rules build on
 * each other: a query becomes LoginLinks only if its address and code or token pass, and a
 * service's answer or exception becomes an outcome or message for display.
 */
#include "app/core/error/app_exception.h"
#include "app/domain/entities/email_address.h"
#include "app/features/auth/login_form.h"
#include "app/features/auth/login_routing.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

TEST(LoginRules, PlausibleEmails)
{
    const struct {
        QString text;
        bool plausible;
    } cases[] = {
        {"ann@plant.io", true},    {"a.b+c@mail.plant.de", true},
        {"ann@plant.i", false},    // last label of one letter
        {"ann@plant.c0m", false},  // digit in the last label
        {"ann@plant..io", false},  // two dots in a row
        {"ann @plant.io", false},  // a blank
        {"ann@plant.io ", false},  // a trailing blank
        {"ann@@plant.io", false},  // second "@"
        {"ann@x@plant.io", false}, // second "@"
        {"@plant.io", false},      // nothing before the "@"
        {"ann@", false},           // no domain
        {"ann@plant", false},      // a single label
        {"ann@.io", false},        // empty first label
        {"ann@plant.io.", false},  // empty last label
        {"annplant.io", false},    // no "@"
        {"ann@plant.ÉÉ", false},   // non-ASCII letters in the last label
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPlausibleEmail(c.text), c.plausible) << c.text.toStdString();
}

TEST(LoginRules, EmailMessages)
{
    EXPECT_EQ(validateEmail(""), "Enter your email");
    // Blanks alone are trimmed to nothing and so count as a missing address, not as an invalid
    // one.
    EXPECT_EQ(validateEmail("   "), "Enter your email");
    EXPECT_EQ(validateEmail("ann"), "Enter a valid email");
    EXPECT_EQ(validateEmail("  ann@plant.io  "), std::nullopt); // checked trimmed
    EXPECT_EQ(validateSignInPassword(""), "Enter your password");
    // A password is not trimmed: a single blank is a password, and only the empty string is
    // missing.
    EXPECT_EQ(validateSignInPassword(" "), std::nullopt);
}

TEST(LoginRules, StaffDomainsGoToTheIdentityProvider)
{
    // The constructor takes extra domains, each paired with the name of its identity provider. The
    // staff domains work without being listed here.
    const LoginMethodResolver resolver({{"partner.example", "PartnerSSO"}});
    const struct {
        QString email;
        LoginMethod method;
    } cases[] = {
        {"  Ops@VORANTIS.IO ", IdpLogin{"Google"}},
        {"ops@vorantis.com", IdpLogin{"Google"}},
        {"ops@sub.vorantis.io", PasswordLogin{}}, // only the exact domain is staff
        {"jo@Partner.Example", IdpLogin{"PartnerSSO"}},
        {"jo@plant.io", PasswordLogin{}},
        {"vorantis.io", PasswordLogin{}},        // no "@"
        {"ops@vorantis.io@", PasswordLogin{}},   // "@" last
        {"ops@   ", PasswordLogin{}},            // nothing after trimming
        {"x@y@vorantis.io", IdpLogin{"Google"}}, // the last "@" counts
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolver.resolve(c.email), c.method) << c.email.toStdString();
    // The production resolver knows no extra domains.
    EXPECT_EQ(LoginMethodResolver().resolve("jo@partner.example"), LoginMethod(PasswordLogin{}));
}

TEST(LoginRules, NewPasswordRules)
{
    // Only the first unmet rule is reported, and length comes before the kinds of character.
    // "Ab1!Ab1!Ab1" has every kind but is 11 long, so length alone fails it; "Abcdefgh1234" has
    // exactly 12 and gets as far as the symbol rule. Length is counted in UTF-16 code units: in
    // the last row "Abcdefgh12" gives 10 and U+1F600 gives 2, which makes 12, and the same
    // character serves as the symbol.
    const struct {
        QString password;
        std::optional<QString> message;
    } cases[] = {
        {"", "Enter a new password"},
        {"Ab1!Ab1!Ab1", "Use at least 12 characters"},
        {"abcdefgh1234!", "Add an uppercase letter"},
        {"ABCDEFGH1234!", "Add a lowercase letter"},
        {"Abcdefghijkl!", "Add a number"},
        {"Abcdefgh1234", "Add a symbol"}, // letters and digits only
        {"Abcdefgh 1234", std::nullopt},  // a blank is a symbol
        {"Abcdéfgh1234", std::nullopt},   // so is an accented letter
        {"ÄBCDEFGH1234x", std::nullopt},
        {"Abcdefgh1234!", std::nullopt},
        // Eleven characters and one outside the basic plane: 13 code units.
        {QStringLiteral("Abcdefgh12") + QString::fromUcs4(U"\U0001F600"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(validateNewPassword(c.password), c.message) << c.password.toStdString();

    // An empty confirmation has its own message, checked before the comparison; otherwise it would
    // be reported as a mismatch.
    EXPECT_EQ(validateConfirmPassword("", "Abcdefgh1234!"), "Re-enter the new password");
    // The two differ only in the case of the first letter, so the comparison must be exact.
    EXPECT_EQ(validateConfirmPassword("abcdefgh1234!", "Abcdefgh1234!"), "Passwords don't match");
    EXPECT_EQ(validateConfirmPassword("Abcdefgh1234!", "Abcdefgh1234!"), std::nullopt);
}

// Takes names and values already decoded, so the tables can hold "@", blanks and control
// characters as they are.
router::QueryItems query(std::initializer_list<std::pair<QString, QString>> items)
{
    return router::QueryItems(items);
}

TEST(LoginRules, LinksFromTheLocation)
{
    const auto both = query(
        {{"reset", "1"}, {"invite", "1"}, {"email", " ann@plant.io "}, {"code", " 123 "}, {"token", "tok"}});
    // Each check looks only at its own kind of link, so both hold for this query. Choosing between
    // the two is left to fromQuery.
    EXPECT_TRUE(LoginLinks::isResetLink(both));
    EXPECT_TRUE(LoginLinks::isInviteLink(both));
    const LoginLinks links = LoginLinks::fromQuery(both);
    EXPECT_EQ(links.resetEmail, "ann@plant.io");
    EXPECT_EQ(links.resetCode, "123");
    EXPECT_FALSE(links.hasInvite()); // a reset wins

    const auto blankCode = query({{"reset", "1"}, {"email", "ann@plant.io"}, {"code", "  "}});
    // A code of blanks is empty once trimmed, and a reset link needs its code. The valid address
    // is then dropped as well, leaving the same value as no link at all.
    EXPECT_FALSE(LoginLinks::isResetLink(blankCode));
    EXPECT_EQ(LoginLinks::fromQuery(blankCode), LoginLinks{});

    // The address and code would pass, so the flag alone decides: it must be exactly "1".
    EXPECT_FALSE(LoginLinks::isResetLink(query({{"reset", "true"}, {"email", "a@b.io"}, {"code", "1"}})));

    const LoginLinks invite =
        LoginLinks::fromQuery(query({{"invite", "1"}, {"email", "ann@plant.io"}, {"token", " t "}}));
    EXPECT_EQ(invite.inviteEmail, "ann@plant.io");
    EXPECT_EQ(invite.inviteToken, "t");
    EXPECT_FALSE(invite.hasReset());
}

// Two addresses name one account as the user pool keys them: only blanks
// around and ASCII capitals are no difference.
TEST(LoginRules, OneAccountAsThePoolKeysIt)
{
    // Unicode case mapping would join accounts that differ: U+212A lower-cases to a plain "k" and
    // U+017F upper-cases to a plain "S". Folding only A to Z keeps those rows apart, and it also
    // keeps "Ä" and "ä" different. The zero-width space is no blank around the address, so it is
    // not removed.
    const struct {
        const char *why;
        QString a, b;
        bool same;
    } cases[] = {
        {"case and blanks", "ann@plant.io", "  ANN@Plant.IO ", true},
        {"a long s for an s", "operator@demo.vorantis.test", QString::fromUtf8("operator@demo.vorantis.te\u017Ft"),
         false},
        {"a Kelvin sign for a K", "ken@plant.io", QString::fromUtf8("\u212Aen@plant.io"), false},
        {"a dotted capital I", "inci@plant.io", QString::fromUtf8("\u0130nci@plant.io"), false},
        {"a capital outside ASCII", QString::fromUtf8("\u00E4rger@plant.io"), QString::fromUtf8("\u00C4rger@plant.io"),
         false},
        {"a zero-width space", "ann@plant.io", QString::fromUtf8("ann\u200B@plant.io"), false},
    };
    for (const auto &c : cases) {
        // Compared in both orders, since a rule that folded only one of its arguments could pass
        // in one direction alone.
        EXPECT_EQ(sameAccount(c.a, c.b), c.same) << c.why;
        EXPECT_EQ(sameAccount(c.b, c.a), c.same) << c.why;
    }
}

// A link whose e-mail the screen would not take, or that holds characters
// which reorder or hide what is shown, opens nothing.
TEST(LoginRules, ALinkForAnAddressThatIsNotOneIsNoLink)
{
    // The Kelvin sign is allowed before the "@", but the long s fails because the last label takes
    // ASCII letters only. The lone surrogate is appended as a QChar, as valid UTF-8 cannot hold
    // one. U+1D4D0 is stored as two surrogates that belong together, so a check that refused every
    // surrogate unit would wrongly turn that row down.
    const struct {
        const char *why;
        QString email;
        bool opens;
    } cases[] = {
        {"a long s in the last label", QString::fromUtf8("operator@demo.vorantis.te\u017Ft"), false},
        {"a right-to-left override", QString::fromUtf8("\u202Eoperator@demo.vorantis.test"), false},
        {"a left-to-right isolate", QString::fromUtf8("operator@demo.vorantis.test\u2066"), false},
        {"a right-to-left mark", QString::fromUtf8("operator\u200F@demo.vorantis.test"), false},
        {"a zero-width joiner", QString::fromUtf8("oper\u200Dator@demo.vorantis.test"), false},
        {"a soft hyphen", QString::fromUtf8("oper\u00ADator@demo.vorantis.test"), false},
        {"a control character", QStringLiteral("operator@demo.vorantis.test") + QChar(0x1B), false},
        {"a lone surrogate", QStringLiteral("op") + QChar(0xD800) + QStringLiteral("@demo.vorantis.test"), false},
        {"no domain", "operator", false},
        {"a Kelvin sign reads as what it is", QString::fromUtf8("\u212Aen@plant.io"), true},
        {"a letter outside the basic plane", QString::fromUtf8("\U0001D4D0nn@plant.io"), true},
        {"blanks around", "  ann@plant.io ", true},
    };
    // The code and the token are good in every row, so the address alone decides. The predicates
    // and fromQuery must agree, or a location could count as a link and still yield nothing to
    // open.
    for (const auto &c : cases) {
        const auto reset = query({{"reset", "1"}, {"email", c.email}, {"code", "123"}});
        const auto invite = query({{"invite", "1"}, {"email", c.email}, {"token", "tok"}});
        EXPECT_EQ(LoginLinks::isResetLink(reset), c.opens) << c.why;
        EXPECT_EQ(LoginLinks::isInviteLink(invite), c.opens) << c.why;
        EXPECT_EQ(LoginLinks::fromQuery(reset).hasReset(), c.opens) << c.why;
        EXPECT_EQ(LoginLinks::fromQuery(invite).hasInvite(), c.opens) << c.why;
    }
}

TEST(LoginRules, StageOrder)
{
    EXPECT_EQ(chooseLoginStage({}), LoginStage::signIn);
    // The flags stand for reset, invitation, passkey code and new password, in that order. Each
    // row below clears one more from the front, so the next one in rank must win although the
    // later ones are still set.
    EXPECT_EQ(chooseLoginStage({true, true, true, true}), LoginStage::reset);
    EXPECT_EQ(chooseLoginStage({false, true, true, true}), LoginStage::invite);
    EXPECT_EQ(chooseLoginStage({false, false, true, true}), LoginStage::passkeyCode);
    EXPECT_EQ(chooseLoginStage({false, false, false, true}), LoginStage::newPassword);
}

// The default reason matters to the tests below: errors made without a reason differ only in their
// message, so a text that changes between them was chosen by that message.
std::exception_ptr authError(const QString &message,
                             AuthFailureReason reason = AuthFailureReason::unauthenticated)
{
    return std::make_exception_ptr(AuthException(message, reason));
}

TEST(LoginRules, SignInErrorWording)
{
    const auto unreachable = authError("Network down", AuthFailureReason::unreachable);
    const auto tooMany = authError("Too many passkey sign-ins");
    const auto off = authError("Passkey sign-in is off for this account");
    const auto failed = authError("Incorrect username or password.", AuthFailureReason::unauthorized);
    const auto other = std::make_exception_ptr(std::runtime_error("boom"));
    // The rows fix the order of the choice. An unreachable service comes first, even in a demo
    // sign-in; a demo failure then has one text whatever the cause; only after that do passkey
    // errors get their own wording. So tooMany reads three ways: as a demo failure, as too many
    // attempts with a passkey, and as the general text without one.
    const struct {
        std::exception_ptr error;
        bool demo;
        bool passkey;
        QString text;
    } cases[] = {
        {unreachable, true, true, "Couldn't reach Vorantis. Check your connection and try again."},
        {failed, true, false, "Demo sign-in failed. Please try again."},
        {tooMany, true, true, "Demo sign-in failed. Please try again."},
        {tooMany, false, true, "Too many sign-in attempts just now. Try again in a moment."},
        {off, false, true, "Passkey sign-in is turned off for this account. Use your password."},
        {other, false, true, "Passkey sign-in didn't work. Try again, or continue with your email."},
        {tooMany, false, false, "Sign-in failed. Check your details and try again."},
        {failed, false, false, "Sign-in failed. Check your details and try again."},
        {other, false, false, "Sign-in failed. Check your details and try again."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(signInErrorText(c.error, c.demo, c.passkey), c.text);

    EXPECT_TRUE(isPasswordResetRequired(authError("reset", AuthFailureReason::passwordResetRequired)));
    EXPECT_FALSE(isPasswordResetRequired(failed));
    EXPECT_EQ(passkeyCodeErrorText(tooMany), "Too many sign-in attempts just now. Try again in a moment.");
    // Apart from the message about too many sign-ins, the text is the same for an AuthException
    // and for an exception of another type.
    EXPECT_EQ(passkeyCodeErrorText(authError("Code not accepted")), "That code wasn't accepted. Try again.");
    EXPECT_EQ(passkeyCodeErrorText(other), "That code wasn't accepted. Try again.");
}

TEST(LoginRules, BusyOnlyWhileSigningInWithoutError)
{
    using V = reactive::AsyncValue<AuthState>;
    // A state that has no value yet counts as busy, just like a value that says a sign-in is
    // running.
    EXPECT_TRUE(isSessionBusy(V::loading()));
    EXPECT_TRUE(isSessionBusy(V::data(AuthLoading{})));
    EXPECT_FALSE(isSessionBusy(V::data(Unauthenticated{})));
    EXPECT_FALSE(isSessionBusy(V::error(authError("x"))));
    // The error keeps the AuthLoading value from before it. The error must win, or a failed
    // sign-in would still count as busy.
    EXPECT_FALSE(isSessionBusy(V::error(authError("x")).withPrevious(V::data(AuthLoading{}))));
}

TEST(LoginRules, PasswordStageOutcomes)
{
    using K = PasswordStageOutcome::Kind;
    const QString policy = "That password doesn't meet the rules. Try a different one.";
    // signedIn and expired carry no text, while passwordSet and error bring the sentence to show.
    // ok and passwordSet are kept apart because after passwordSet the user still has to sign in.
    EXPECT_EQ(outcomeOf(InviteResult::ok), (PasswordStageOutcome{K::signedIn, {}}));
    EXPECT_EQ(outcomeOf(InviteResult::passwordSet),
              (PasswordStageOutcome{K::passwordSet, "Your password is set. Sign in to continue."}));
    EXPECT_EQ(outcomeOf(InviteResult::inviteInvalid), (PasswordStageOutcome{K::expired, {}}));
    // A refused password gives the same sentence for an invitation and for a reset, unlike the
    // failed and unconfirmed answers, whose wording names what was attempted.
    EXPECT_EQ(outcomeOf(InviteResult::passwordPolicy), (PasswordStageOutcome{K::error, policy}));
    EXPECT_EQ(outcomeOf(InviteResult::failed),
              (PasswordStageOutcome{
                  K::error, "Couldn't set your password. Vorantis turned it down. Try again in a moment."}));
    EXPECT_EQ(outcomeOf(PasswordResetResult::ok), (PasswordStageOutcome{K::signedIn, {}}));
    EXPECT_EQ(outcomeOf(PasswordResetResult::passwordSet),
              (PasswordStageOutcome{K::passwordSet, "Password updated. Sign in with your new password."}));
    EXPECT_EQ(outcomeOf(PasswordResetResult::codeInvalid), (PasswordStageOutcome{K::expired, {}}));
    EXPECT_EQ(outcomeOf(PasswordResetResult::passwordPolicy), (PasswordStageOutcome{K::error, policy}));
    EXPECT_EQ(
        outcomeOf(PasswordResetResult::failed),
        (PasswordStageOutcome{
            K::error, "Couldn't reset your password. Vorantis turned it down. Try again in a moment."}));

    // A lost answer that signing in could not settle: never "check your connection".
    EXPECT_EQ(
        outcomeOf(InviteResult::unconfirmed),
        (PasswordStageOutcome{K::error, "Your password may have been set, but no answer came back and we "
                                        "couldn't check. Try signing in with it before asking for a new "
                                        "invitation."}));
    EXPECT_EQ(
        outcomeOf(PasswordResetResult::unconfirmed),
        (PasswordStageOutcome{K::error, "Your password may have been reset, but no answer came back and we "
                                        "couldn't check. Try signing in with the new one before asking for "
                                        "another link."}));
    // The exception's own message, "x", must not reach the user; a fixed sentence replaces it.
    EXPECT_EQ(newPasswordErrorText(authError("x")),
              "Couldn't set your password. Make sure it meets the rules and try again.");
    // WriteUnsettledException is the exception to that: its message is shown as it stands, because
    // the fixed sentence would claim the password was not set when that is unknown.
    EXPECT_EQ(
        newPasswordErrorText(std::make_exception_ptr(WriteUnsettledException("It may have been saved."))),
        "It may have been saved.");
}

} // namespace
} // namespace vo
