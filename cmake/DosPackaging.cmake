# rzpatch-<version>-dos.zip: RZPATCH.COM, README.TXT and LICENSE.TXT at the top, as a DOS user
# unpacks them into a directory (8.3 names). README.TXT is the user's guide for DOS, made from
# docs/USERS-GUIDE.md by the build host's perl: CR LF, code page 437, 80 columns at most.
# LICENSE.TXT is LICENSE with CR LF line ends.
find_package(Perl REQUIRED)
set(RZ_DOS_README ${PROJECT_BINARY_DIR}/packaging/README.TXT)
set(render ${PROJECT_SOURCE_DIR}/docs/render_guide.pl)
add_custom_command(OUTPUT ${RZ_DOS_README}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND ${PERL_EXECUTABLE} ${render} text dos ${PROJECT_VERSION} ${RZ_GUIDE_FILE} crlf
    > ${RZ_DOS_README}
  DEPENDS ${RZ_GUIDE_FILE} ${render} VERBATIM)
add_custom_target(rzpatch_guide ALL DEPENDS ${RZ_DOS_README})
install(TARGETS rzpatch RUNTIME DESTINATION .)
# No @name@ in it for configure_file to replace; a change to it configures the build again.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.TXT @ONLY
  NEWLINE_STYLE CRLF)
install(FILES ${RZ_DOS_README} ${PROJECT_BINARY_DIR}/packaging/LICENSE.TXT DESTINATION .)

set(CPACK_PACKAGE_NAME rzpatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME rzpatch-${PROJECT_VERSION}-dos)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
