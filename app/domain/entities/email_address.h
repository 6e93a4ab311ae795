#pragma once

// E-mail addresses as the sign-in screen and the links it opens take them.

#include <QString>

namespace vo {

// Whether a text looks like an e-mail address: one "@" with a local part, and
// a domain of non-empty labels ending in two or more ASCII letters.
bool isPlausibleEmail(const QString &text);

// Whether a text holds a character that is not drawn as itself: a control
// character, a format character (bidirectional overrides, embeddings and
// isolates, marks, zero-width joiners, soft hyphens) or half of a surrogate pair.
bool hasHiddenCharacters(const QString &text);

// An address as the user pool keys its accounts: blanks around it trimmed and
// the ASCII capitals lowered, nothing else. Two addresses name one account
// exactly when their keys are equal; any other difference (a long s for an
// "s", a Kelvin sign for a "K") is another account.
QString accountKeyOf(const QString &email);

// Whether a link may name this address: plausible once trimmed, and free of
// hidden characters, so that what the user reads is what is used.
bool isLinkableEmail(const QString &email);

} // namespace vo
