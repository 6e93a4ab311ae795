#pragma once

// Wording the security screens share.

#include <QString>

namespace vo {

// How the user confirms with a passkey here: "Touch ID" in the macOS desktop
// build, "a passkey" on the web and wherever there is no Touch ID.
QString passkeyConfirmWording(bool isWeb);

} // namespace vo
