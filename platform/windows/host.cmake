# The Windows host: a console for the presenter core, files and links through the Win32
# API, no FOSSIL driver.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/current_user.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctrl_break.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_writers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/holding_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_follow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_bound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replace_slots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_file_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../presenter_shadow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../presenter_final_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/streams.cpp
)
target_compile_definitions(platform PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
# NtCreateFile: a name opened relative to a folder's handle.
target_link_libraries(platform PRIVATE ntdll)
