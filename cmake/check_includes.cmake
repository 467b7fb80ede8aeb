# The layer rule for includes, run as a test:
#   cmake -DSOURCE_DIR=<tree> -P cmake/check_includes.cmake
# The link rule (cmake/layers.cmake) cannot see a header-only reach, such as
# a console file including a terminal header for a constant; this can. Each
# project file may include its own folder's files and the layers below it,
# and inside console/ a module includes only modules of a lower rank, so the
# includes there run downhill from the run frame to the error core.

cmake_minimum_required(VERSION 3.25)

# Console modules from the bottom (rank 1) up. A new module gets its rank here.
set(console_ranks
    errors=1
    state=2 number_text=2 line_field=2
    text=3 numbers=3
    strings=4 screen=4
    keyboard=5 text_output=5 random_timing=5
    line_editor=6
    line_input=7
    run_frame=8)

# What each folder may include besides its own files.
set(below_platform "")
# The parts of the binding, by job, for now as one room.
set(terminal_parts platform/terminal platform/terminal/input platform/terminal/output
    platform/terminal/readback platform/terminal/session platform/terminal/capabilities)
foreach(part IN LISTS terminal_parts)
  set(below_${part} platform ${terminal_parts})
endforeach()
set(below_platform/fake "platform")
set(below_console "platform")
set(below_box "console;platform")
set(below_app "box;console;platform")
# The entry point alone reaches the terminal binding, through its factory.
set(extra_app/main.cpp "platform/terminal/terminal_factory.h")

set(failures "")

# Sets `out` to the rank of console module `name`, or to "" when it has none.
function(console_rank name out)
  set(found "")
  foreach(entry IN LISTS console_ranks)
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(found ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Checks one include of a console file against the module ranks.
function(check_console_include file module included)
  get_filename_component(target_module ${included} NAME_WLE)
  console_rank(${module} from_rank)
  console_rank(${target_module} to_rank)
  if(from_rank STREQUAL "" OR to_rank STREQUAL "")
    set(failures "${failures}\n  console module without a rank in cmake/check_includes.cmake: "
                 "${module} or ${target_module}" PARENT_SCOPE)
  elseif(NOT module STREQUAL target_module AND NOT to_rank LESS from_rank)
    set(failures "${failures}\n  ${file}: includes ${included}, which is not below it" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/box/*.cpp ${SOURCE_DIR}/box/*.h
     ${SOURCE_DIR}/console/*.cpp ${SOURCE_DIR}/console/*.h ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
foreach(file IN LISTS sources)
  get_filename_component(folder ${file} DIRECTORY)
  get_filename_component(module ${file} NAME_WLE)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    get_filename_component(included_folder ${included} DIRECTORY)
    if(included_folder STREQUAL folder)
      if(folder STREQUAL "console")
        check_console_include(${file} ${module} ${included})
      endif()
    elseif(NOT included_folder IN_LIST below_${folder} AND NOT included IN_LIST extra_${file})
      set(failures "${failures}\n  ${file}: includes ${included}, outside the layers below ${folder}")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that break the layer rule (see CODE-MAP.md):${failures}")
endif()
message(STATUS "Every include runs down the layers")
