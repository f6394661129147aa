# Runs at install time: marks the prefix as an installation of the client, with its version,
# so that the update layer can tell it from a build tree. VELTRA_RELEASE_VERSION in the
# environment of `cmake --install` overrides the configured version (the release script uses it).
# VELTRA_INSTALL_MANAGER names the package manager that owns the files (cpack sets "dpkg" for
# the Debian package); the update layer then leaves the installation to it.
set(_version "${VELTRA_RELEASE_VERSION_DEFAULT}")
if(NOT "$ENV{VELTRA_RELEASE_VERSION}" STREQUAL "")
  set(_version "$ENV{VELTRA_RELEASE_VERSION}")
endif()
set(_managed "")
if(NOT "$ENV{VELTRA_INSTALL_MANAGER}" STREQUAL "")
  set(_managed ", \"ManagedBy\": \"$ENV{VELTRA_INSTALL_MANAGER}\"")
endif()
set(_manifest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/veltra-install.json")
file(WRITE "${_manifest}" "{\"PackageId\": \"veltra-exam\", \"Version\": \"${_version}\"${_managed}}\n")
message(STATUS "Installation manifest: ${_manifest} (version ${_version})")

# A release puts the school's settings (VELTRA_RELEASE_ENV_FILE) in place of the demo
# configuration, and stamps APP_VERSION with the release version.
set(_env "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/assets/.env.prod")
if(NOT "$ENV{VELTRA_RELEASE_ENV_FILE}" STREQUAL "")
  file(READ "$ENV{VELTRA_RELEASE_ENV_FILE}" _settings)
  file(WRITE "${_env}" "${_settings}")
endif()
if(NOT "$ENV{VELTRA_RELEASE_VERSION}" STREQUAL "")
  file(READ "${_env}" _settings)
  if(_settings MATCHES "(^|\n)APP_VERSION=")
    string(REGEX REPLACE "(^|\n)APP_VERSION=[^\n]*" "\\1APP_VERSION=${_version}" _settings "${_settings}")
  else()
    if(NOT _settings STREQUAL "" AND NOT _settings MATCHES "\n$")
      string(APPEND _settings "\n")
    endif()
    string(APPEND _settings "APP_VERSION=${_version}\n")
  endif()
  file(WRITE "${_env}" "${_settings}")
endif()
