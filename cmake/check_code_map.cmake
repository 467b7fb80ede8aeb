# Every path CODE-MAP.md and the README name must exist, so a map left behind
# by a move or a rename fails; run as a test:
#   cmake -DSOURCE_DIR=<tree> -P cmake/check_code_map.cmake
# A path is a backquoted word with a slash in it; one with a "*" in it (as
# "name.*") must match at least one file.
#
# A path under build/ (the default preset's folder, as the documents name
# programs to run) is a build output, not a file of the tree: whether it
# exists says only where the reader built and what was installed there
# (Google Benchmark or not), and an old build can keep a program that is no
# longer built. What can go stale is the program's folder and name, and
# those are in the sources: `build/<folder>/<name>` must name a source folder
# whose CMakeLists.txt makes the program <name>, by name or as one program a
# source file (<folder>/<name>.cpp). So the check is the same in any build
# folder, in the tree or out of it, and before anything is built.
cmake_minimum_required(VERSION 3.25)

# Sets `out` to a true value when the build makes program `name` in `folder`.
function(build_output_known folder name out)
  set(known "")
  set(lists ${SOURCE_DIR}/${folder}/CMakeLists.txt)
  if(EXISTS ${lists})
    file(READ ${lists} text)
    string(FIND "${text}" "add_executable(${name} " by_name)
    string(FIND "${text}" "add_executable(\${name} " per_source)
    if(NOT by_name EQUAL -1 OR (NOT per_source EQUAL -1 AND EXISTS ${SOURCE_DIR}/${folder}/${name}.cpp))
      set(known yes)
    endif()
  endif()
  set(${out} "${known}" PARENT_SCOPE)
endfunction()

set(missing "")
foreach(document CODE-MAP.md README.md)
  file(READ ${SOURCE_DIR}/${document} text)
  string(REGEX MATCHALL "`[A-Za-z0-9_.]+(/[A-Za-z0-9_.*]+)+/?`" quoted "${text}")
  foreach(token IN LISTS quoted)
    string(REGEX REPLACE "^`(.*)`$" "\\1" path "${token}")
    if(path MATCHES "^build/(.+)/([^/]+)$")
      build_output_known(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} found)
    elseif(path MATCHES "\\*")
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
