# Read by cpack before it stages the package. The install scripts learn the release version
# (unless scripts/release gave it) and, for a Debian package, that the package manager owns
# the installed files, so the client never replaces them through the update feed.
if("$ENV{VELTRA_RELEASE_VERSION}" STREQUAL "")
  set(ENV{VELTRA_RELEASE_VERSION} "${CPACK_PACKAGE_VERSION}")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{VELTRA_INSTALL_MANAGER} "dpkg")
endif()
