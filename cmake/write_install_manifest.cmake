# Runs at install time: marks the prefix as an installation of the client, with its version,
# so that the update layer can tell it from a build tree. VELTRA_RELEASE_VERSION in the
# environment of `cmake --install` overrides the configured version (the release script uses it).
set(_version "${VELTRA_RELEASE_VERSION_DEFAULT}")
if(NOT "$ENV{VELTRA_RELEASE_VERSION}" STREQUAL "")
  set(_version "$ENV{VELTRA_RELEASE_VERSION}")
endif()
set(_manifest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/veltra-install.json")
file(WRITE "${_manifest}" "{\"PackageId\": \"veltra-exam\", \"Version\": \"${_version}\"}\n")
message(STATUS "Installation manifest: ${_manifest} (version ${_version})")
