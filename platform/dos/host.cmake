# The DOS host: the real interfaces through interrupts, with the start-up, the runtime and the
# linker script; the presenter core's frames go into video memory.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_sum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctrl_break.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers.S
  ${CMAKE_CURRENT_LIST_DIR}/dos_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replace_slots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fossil_interrupt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interrupts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_file_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typed_break.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_bios_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/streams.cpp
)
# Two files open at a time, in one 64 KiB segment with the program: 6 KiB each, what the
# segment leaves, so that the reads, the writes and the read-back take few DOS calls.
target_compile_definitions(platform PUBLIC RZ_HOST_DOS RZ_TEXT_FILE_BUFFER_SIZE=6144)
# The start-up and the runtime, linked into every DOS program.
add_library(dos_start OBJECT ${CMAKE_CURRENT_LIST_DIR}/start.S ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp)
target_include_directories(dos_start PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(dos_start PRIVATE rz_system)
