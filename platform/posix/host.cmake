# The POSIX host: a terminal for the presenter core, signals and job control, files through
# the board directory's descriptor, no FOSSIL driver. The old file's ACL and user attributes
# pass to its replacement through libacl and libattr.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctrl_break.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_modes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_walk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_bound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/created_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replace_slots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_file_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../presenter_shadow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../presenter_final_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/streams.cpp
)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RZ_ACL REQUIRED IMPORTED_TARGET libacl libattr)
target_link_libraries(platform PUBLIC PkgConfig::RZ_ACL)
