# Texts that the build puts into several files, each read from its one home: the copyright
# line and the licence's terms from LICENSE, the one-line description from the title of the
# user's guide ("rzpatch - <description>").
set(RZ_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set(RZ_GUIDE_FILE ${PROJECT_SOURCE_DIR}/docs/USERS-GUIDE.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RZ_LICENSE_FILE} ${RZ_GUIDE_FILE})

file(READ ${RZ_LICENSE_FILE} licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]*)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the terms")
endif()
set(RZ_COPYRIGHT ${CMAKE_MATCH_1})   # "2026 the rzpatch authors"
string(STRIP "${CMAKE_MATCH_2}" RZ_LICENSE_TERMS)

file(STRINGS ${RZ_GUIDE_FILE} title LIMIT_COUNT 1)
if(NOT title MATCHES "^# rzpatch - (.+)$")
  message(FATAL_ERROR "docs/USERS-GUIDE.md: the first line is not \"# rzpatch - <description>\"")
endif()
set(RZ_DESCRIPTION "${CMAKE_MATCH_1}")
