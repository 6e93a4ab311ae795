# Where `cmake --install` puts the client, by GNUInstallDirs: the host in
# <prefix>/bin and the application library in a private folder under
# <prefix>/lib/<multiarch>, which the host finds relative to its own path, so
# the installed program needs no RPATH and no LD_LIBRARY_PATH. GNUInstallDirs
# gives lib/<multiarch> for the prefix /usr only; Debian's own builds name it
# for every prefix, as this does.
# (A build folder configured before kept GNUInstallDirs' plain "lib", which
# is taken for unset.)
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib/<multiarch>)" FORCE)
endif()
include(GNUInstallDirs)
set(VO_APP_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/vorantis)
# The library's folder as seen from the host's, for the host's loader.
file(RELATIVE_PATH VO_APP_LIBRARY_FROM_HOST ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/vorantis)
# Installing never builds: `make package` builds first, and the package step
# reuses that build instead of compiling again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
