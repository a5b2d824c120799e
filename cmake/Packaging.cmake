# Release packages, made by cpack in a build directory: on Windows rzpatch-<version>-win64.zip
# (rzpatch.exe, README.TXT and LICENSE.TXT), on Linux a .deb with rzpatch, its man page, the
# user's guide and the Debian package's own documents. The guide's files are made in docs/.
set(CPACK_PACKAGE_NAME rzpatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "rzpatch maintainers")
set(CPACK_PACKAGE_CONTACT "rzpatch maintainers <maintainers@users.noreply.c-seed-b72a3e94.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${RZ_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "rzpatch copies a VBBS board's BASIC source VBBS.BAS line by line into VBBS.QV
and inserts a fixed block of 40 BASIC lines after every line that follows a
trigger: a key read that decodes the ANSI cursor keys without echo. VBBS.BAS
itself is never changed. While it works, it shows a coloured 80x25 progress
screen on the terminal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME rzpatch-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A native package's documents: its copyright (the licence) and its changelog, compressed
  # as Debian has it.
  include(GNUInstallDirs)
  set(docs ${PROJECT_BINARY_DIR}/packaging)
  file(MAKE_DIRECTORY ${docs})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${docs}/changelog @ONLY)
  # The copyright file in Debian's machine-readable form, its terms those of LICENSE: each
  # line indented one blank, an empty line written as ".".
  string(REPLACE "\n\n" "\n.\n" terms "${RZ_LICENSE_TERMS}")
  string(REPLACE "\n" "\n " terms "${terms}")
  set(RZ_DEBIAN_LICENSE_TERMS " ${terms}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${docs}/copyright @ONLY)
  add_custom_command(OUTPUT ${docs}/changelog.gz
    COMMAND gzip -9 -n -c ${docs}/changelog > ${docs}/changelog.gz
    DEPENDS ${docs}/changelog VERBATIM)
  add_custom_target(package_docs ALL DEPENDS ${docs}/changelog.gz)
  install(FILES ${docs}/copyright ${docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
