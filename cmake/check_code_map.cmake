# Every path CODE-MAP.md and the README name must exist, so a map left behind
# by a move or a rename fails; run as a test:
#   cmake -DSOURCE_DIR=<tree> -P cmake/check_code_map.cmake
# A path is a backquoted word with a slash in it; one with a "*" in it (as
# "name.*") must match at least one file.
cmake_minimum_required(VERSION 3.25)

set(missing "")
foreach(document CODE-MAP.md README.md)
  file(READ ${SOURCE_DIR}/${document} text)
  string(REGEX MATCHALL "`[A-Za-z0-9_.]+(/[A-Za-z0-9_.*]+)+/?`" quoted "${text}")
  foreach(token IN LISTS quoted)
    string(REGEX REPLACE "^`(.*)`$" "\\1" path "${token}")
    if(path MATCHES "\\*")
      file(GLOB found ${SOURCE_DIR}/${path})
    elseif(EXISTS ${SOURCE_DIR}/${path})
      set(found yes)
    else()
      set(found "")
    endif()
    if(NOT found)
      set(missing "${missing}\n  ${document}: ${path}")
    endif()
  endforeach()
endforeach()

if(missing)
  message(FATAL_ERROR "Paths named in the documentation that do not exist:${missing}")
endif()
message(STATUS "Every path the code map names exists")
