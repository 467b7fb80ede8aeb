# The include rule, run as a test:
#   cmake -DSOURCE_DIR=<tree> -P cmake/check_includes.cmake
# The link rule (cmake/layers.cmake) cannot see a header-only reach, such as
# a console file including a terminal header for a constant, nor a reach
# between the parts of one target; this can. Every file of the layers of
# cmake/layer_graph.cmake may include the files of its own layer and of the
# layers below it, and inside console/ a module includes only modules of a
# lower rank. A file that no layer holds fails too: a new folder gets its row.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layer_graph.cmake)

# A glob of PATHS ("a/b/name.*") as a regular expression of a whole path.
function(path_pattern_regex pattern out_var)
  string(REGEX REPLACE "([.+?^$()\\[\\]{}|])" "\\\\\\1" regex "${pattern}")
  string(REPLACE "*" "[^/]*" regex "${regex}")
  set(${out_var} "^${regex}$" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the layer that holds `path` (relative to the tree), or
# to "" when none does: a file or pattern row first, then the folder's row.
function(layer_of path out_var)
  get_filename_component(folder "${path}" DIRECTORY)
  set(by_folder "")
  foreach(layer IN LISTS MEMOBAN_LAYERS)
    foreach(entry IN LISTS MEMOBAN_LAYER_${layer}_PATHS)
      if(entry MATCHES "/$")
        if(entry STREQUAL "${folder}/" AND by_folder STREQUAL "")
          set(by_folder ${layer})
        endif()
        continue()
      endif()
      path_pattern_regex("${entry}" regex)
      if(path MATCHES "${regex}")
        set(${out_var} ${layer} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out_var} "${by_folder}" PARENT_SCOPE)
endfunction()

# Sets `out` to the rank of console module `name`, or to "" when it has none.
function(console_rank name out)
  set(found "")
  foreach(entry IN LISTS MEMOBAN_CONSOLE_RANKS)
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(found ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to what is wrong with one include of a console file by the
# module ranks ("" when nothing is).
function(console_include_fault file included out_var)
  get_filename_component(module ${file} NAME_WLE)
  get_filename_component(target_module ${included} NAME_WLE)
  console_rank(${module} from_rank)
  console_rank(${target_module} to_rank)
  set(fault "")
  if(from_rank STREQUAL "" OR to_rank STREQUAL "")
    set(fault "console module without a rank in cmake/layer_graph.cmake: ${module} or ${target_module}")
  elseif(NOT module STREQUAL target_module AND NOT to_rank LESS from_rank)
    set(fault "${file}: includes ${included}, which is not below it")
  endif()
  set(${out_var} "${fault}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to what is wrong with one include of a file of `layer`
# ("" when nothing is).
function(include_fault file layer included out_var)
  layer_of("${included}" included_layer)
  memoban_layers_below(${layer} below)
  set(fault "")
  if(included_layer STREQUAL "")
    set(fault "${file}: includes ${included}, which no layer holds")
  elseif(included_layer STREQUAL layer AND layer STREQUAL "console")
    console_include_fault(${file} ${included} fault)
  elseif(NOT included_layer STREQUAL layer AND NOT included_layer IN_LIST below)
    set(fault "${file} (${layer}): includes ${included} (${included_layer}), which is not below it")
  endif()
  set(${out_var} "${fault}" PARENT_SCOPE)
endfunction()

# Every .cpp and .h under the top folders the graph names.
set(roots "")
foreach(layer IN LISTS MEMOBAN_LAYERS)
  foreach(entry IN LISTS MEMOBAN_LAYER_${layer}_PATHS)
    string(REGEX REPLACE "/.*" "" root "${entry}")
    list(APPEND roots ${SOURCE_DIR}/${root}/*.cpp ${SOURCE_DIR}/${root}/*.h)
  endforeach()
endforeach()
list(REMOVE_DUPLICATES roots)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${roots})

set(failures "")
foreach(file IN LISTS sources)
  layer_of(${file} layer)
  if(layer STREQUAL "")
    string(APPEND failures "\n  ${file}: no layer of cmake/layer_graph.cmake holds it")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    include_fault(${file} ${layer} ${included} fault)
    if(fault)
      string(APPEND failures "\n  ${fault}")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that break the layer rule (see cmake/layer_graph.cmake):${failures}")
endif()
message(STATUS "Every include runs down the layers")
