#pragma once

// Who the program is, as the build names it (CMakeLists.txt): the one version
// that the package, the command line, the About screen and the crash reports
// show, and the desktop entry's id, which the window and the notifications
// carry so that the desktop ties them to the launcher and its icon.
namespace host {

inline constexpr const char *kVersion = VO_VERSION;
inline constexpr const char *kDesktopId = VO_DESKTOP_ID;

} // namespace host
