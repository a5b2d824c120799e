# A DOS .COM program: our start-up and runtime, linked flat at offset 100h by platform/dos/com.ld.
# The file name is the DOS one, upper case with .COM.
function(rz_dos_program target name)
  set(script ${PROJECT_SOURCE_DIR}/platform/dos/com.ld)
  target_link_libraries(${target} PRIVATE dos_start)
  target_link_options(${target} PRIVATE -T ${script}
    -Wl,-Map,${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .COM
    LINK_DEPENDS ${script})
endfunction()
