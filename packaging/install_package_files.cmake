# Runs while cpack stages the Debian package: writes the files that carry the release (the
# Debian changelog, the AppStream metainfo with its release entry) and scales the logo to the
# icon sizes of the hicolor theme.
if("$ENV{DESTDIR}" STREQUAL "")
  message(FATAL_ERROR "The package's desktop files are only staged for a package (DESTDIR is not set)")
endif()
set(_root "$ENV{DESTDIR}")
set(_version "$ENV{VELTRA_RELEASE_VERSION}")
string(TIMESTAMP _day "%Y-%m-%d" UTC)
string(TIMESTAMP _changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

# A native package's changelog, compressed without a timestamp as Debian wants it.
set(_doc "${_root}/usr/share/doc/${VELTRA_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${_doc}")
file(WRITE "${_doc}/changelog" "${VELTRA_PACKAGE_NAME} (${_version}) stable; urgency=medium

  * Release ${_version} of Veltra Exam.

 -- ${VELTRA_PACKAGE_MAINTAINER}  ${_changelog_date}
")
execute_process(COMMAND gzip -9nf "${_doc}/changelog" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on the package changelog")
endif()

set(VELTRA_VERSION "${_version}")
set(VELTRA_DATE "${_day}")
configure_file("${VELTRA_PACKAGING_DIR}/${VELTRA_APPSTREAM_ID}.metainfo.xml.in"
  "${_root}/usr/share/metainfo/${VELTRA_APPSTREAM_ID}.metainfo.xml" @ONLY)

find_program(_convert NAMES convert magick)
if(NOT _convert)
  message(FATAL_ERROR "ImageMagick (convert) is needed to scale the package's icon; scripts/setup installs it")
endif()
foreach(_size 16 22 24 32 48 64 128 256)
  set(_dir "${_root}/usr/share/icons/hicolor/${_size}x${_size}/apps")
  file(MAKE_DIRECTORY "${_dir}")
  # -strip drops the time stamps ImageMagick would write, so the same logo gives the same icons.
  execute_process(COMMAND "${_convert}" "${VELTRA_LOGO}" -resize ${_size}x${_size} -strip
                          "${_dir}/${VELTRA_PACKAGE_NAME}.png"
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Cannot scale the logo to ${_size}x${_size}: ${_err}")
  endif()
endforeach()
