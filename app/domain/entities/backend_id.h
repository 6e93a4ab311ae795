#pragma once

#include <QStringView>

namespace vo {

// Whether outside text (a push's data, a link) can be an id the backend hands
// out, such as a step-up challenge's or a command run's: 1 to 128 ASCII
// letters, digits, "-" and "_". Anything else names nothing of the backend's
// and never goes into a path, where a proxy that decodes "%2F" could walk it.
bool isBackendId(QStringView id);

// The same characters, at most maxLength of them.
bool isPlainId(QStringView id, qsizetype maxLength);

} // namespace vo
