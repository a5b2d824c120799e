# rzpatch-<version>-dos.zip: RZPATCH.COM and README.TXT at the top, as a DOS user unpacks them
# into the board's directory (8.3 names, README.TXT in CR LF and code page 437).
set(RZ_DOS_README ${PROJECT_BINARY_DIR}/packaging/README.TXT)
configure_file(${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT.in ${RZ_DOS_README} @ONLY
  NEWLINE_STYLE CRLF)
install(TARGETS rzpatch RUNTIME DESTINATION .)
install(FILES ${RZ_DOS_README} DESTINATION .)

set(CPACK_PACKAGE_NAME rzpatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME rzpatch-${PROJECT_VERSION}-dos)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
