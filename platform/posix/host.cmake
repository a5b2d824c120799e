# The POSIX host: a terminal for the presenter core, signals and job control, files through
# the board directory's descriptor, no FOSSIL driver.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctrl_break.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_modes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_walk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_file_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/streams.cpp
)
