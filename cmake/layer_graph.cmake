# The layer graph: the one place that says which part of the tree may reach
# which. Two rules are derived from it:
#   - the link rule (cmake/layers.cmake), checked when the build is
#     configured: a target may link the targets of the layers below its own;
#   - the include rule (cmake/check_includes.cmake, the test LayerIncludes):
#     a file may include the files of its own layer and of the layers below.
# "Below" is everything reached by following BELOW down, so a row names only
# the layers right under it: each layer its files include from directly,
# even where another of them reaches it too.
#
# A row: the layer's name; TARGET, the library or program it is built into;
# PATHS, where its files are: a folder (ending in "/") holds the files
# directly in it, a file or a "name.*" pattern wins over its folder. A row
# without PATHS is a program whose files are not checked (the link rule alone).

cmake_minimum_required(VERSION 3.25)

macro(memoban_layer name)
  cmake_parse_arguments(memoban_layer_row "" "TARGET" "PATHS;BELOW" ${ARGN})
  list(APPEND MEMOBAN_LAYERS ${name})
  set(MEMOBAN_LAYER_${name}_TARGET ${memoban_layer_row_TARGET})
  set(MEMOBAN_LAYER_${name}_PATHS ${memoban_layer_row_PATHS})
  set(MEMOBAN_LAYER_${name}_BELOW ${memoban_layer_row_BELOW})
endmacro()

set(MEMOBAN_LAYERS "")

# The boundary, code page 437, the palette; and the fake behind the boundary.
memoban_layer(core TARGET platform_core PATHS platform/)
memoban_layer(fake TARGET platform_fake PATHS platform/fake/ BELOW core)

# The terminal binding, one target of parts by job. The pure codecs (input,
# output, the capture parsers) never reach the session: they are fed bytes
# and frames and return bytes and keys.
memoban_layer(input TARGET platform_terminal PATHS platform/terminal/input/ BELOW core)
memoban_layer(capabilities TARGET platform_terminal PATHS platform/terminal/capabilities/ BELOW input)
memoban_layer(output TARGET platform_terminal PATHS platform/terminal/output/ BELOW capabilities)
memoban_layer(capture TARGET platform_terminal PATHS platform/terminal/readback/screen_capture.* BELOW core)
memoban_layer(session TARGET platform_terminal PATHS platform/terminal/session/ BELOW core)
memoban_layer(sources TARGET platform_terminal PATHS platform/terminal/readback/ BELOW capture session)
# The lock's check through PAM, beside the binding: it reaches the boundary alone.
memoban_layer(pam TARGET platform_pam PATHS platform/pam/ BELOW core)
# What the entry point sees of the binding, and the parts put together: the
# binding works with each part directly, so it names them all.
memoban_layer(factory TARGET platform_terminal PATHS platform/terminal/terminal_factory.h BELOW core)
memoban_layer(binding TARGET platform_terminal PATHS platform/terminal/
              BELOW output capabilities input sources session factory)

# The console layer (its modules have ranks of their own, below), the box,
# the logic, and the program: the logic on the terminal binding, which meet
# only in app/main.cpp through the factory.
memoban_layer(console TARGET console PATHS console/ BELOW core)
memoban_layer(box TARGET box PATHS box/ BELOW console)
memoban_layer(app TARGET app PATHS app/ BELOW box console)
memoban_layer(program TARGET memoban PATHS app/main.cpp BELOW app console factory pam)

# The test support libraries (tests/support/), split by what they reach.
memoban_layer(test_support TARGET test_support BELOW core)
memoban_layer(test_support_console TARGET test_support_console BELOW test_support console fake)
memoban_layer(test_support_pty TARGET test_support_pty)
memoban_layer(test_support_terminal TARGET test_support_terminal BELOW test_support test_support_pty binding)
# The layers' tests run on the fake alone: no test of the console layer or
# above can reach the real terminal, through a support library or not.
memoban_layer(console_tests TARGET console_tests BELOW console test_support_console)
memoban_layer(box_tests TARGET box_tests BELOW box test_support_console)
memoban_layer(app_tests TARGET app_tests BELOW app test_support_console)

# Inside console/, a module includes only modules of a lower rank, so the
# includes there run downhill from the run to the error core. From the
# bottom (rank 1) up; a new module gets its rank here.
set(MEMOBAN_CONSOLE_RANKS
    errors=1
    state=2 number_text=2 line_field=2
    text=3 numbers=3
    strings=4 screen=4
    keyboard=5 text_output=5 random_timing=5 unlock=5
    line_editor=6
    line_input=7
    run_program=8)

# Sets `out_var` to every layer below `layer`, following BELOW all the way down.
function(memoban_layers_below layer out_var)
  set(below "")
  set(queue ${MEMOBAN_LAYER_${layer}_BELOW})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT current IN_LIST below)
      list(APPEND below ${current})
      list(APPEND queue ${MEMOBAN_LAYER_${current}_BELOW})
    endif()
  endwhile()
  set(${out_var} ${below} PARENT_SCOPE)
endfunction()
