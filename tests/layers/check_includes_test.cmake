# The include rule's own test, run as the test LayerIncludesRefusesPlanted:
#   cmake -DCHECK=cmake/check_includes.cmake -DWORK_DIR=<scratch folder> -P this file
# Each case plants one file with one include in a tree of its own and runs
# the check on that tree: a reach the layer graph forbids must fail and name
# the file, an allowed one must pass.
cmake_minimum_required(VERSION 3.25)

# expected outcome | the file planted | the file it includes
set(cases
    "refused|platform/terminal/output/renderer.cpp|platform/terminal/session/tty_io.h"
    "refused|platform/terminal/output/terminal_modes.h|platform/terminal/session/signals.h"
    "refused|platform/terminal/input/key_decoder.cpp|platform/terminal/session/terminal_session.h"
    "refused|platform/terminal/readback/screen_capture.cpp|platform/terminal/session/tty_io.h"
    "refused|platform/terminal/output/renderer.cpp|platform/terminal/terminal_platform.h"
    "refused|platform/terminal/capabilities/terminal_capabilities.cpp|platform/terminal/output/renderer.h"
    "refused|platform/terminal/input/key_table.h|platform/terminal/readback/screen_capture.h"
    "refused|platform/terminal/session/signals.cpp|platform/terminal/output/terminal_modes.h"
    "refused|platform/cp437.cpp|platform/terminal/input/key_table.h"
    "refused|console/screen.cpp|platform/terminal/output/renderer.h"
    "refused|console/errors.cpp|console/state.h"
    "refused|app/saver.cpp|platform/terminal/terminal_factory.h"
    "refused|box/draw_box.cpp|app/saver.h"
    "refused|platform/terminal/newpart/part.cpp|platform/platform.h"
    "refused|console/screen.cpp|tests/support/page.h"
    "allowed|platform/terminal/readback/screen_source.cpp|platform/terminal/session/tty_io.h"
    "allowed|platform/terminal/output/renderer.h|platform/terminal/capabilities/terminal_capabilities.h"
    "allowed|platform/terminal/capabilities/terminal_capabilities.h|platform/terminal/input/key_table.h"
    "allowed|platform/terminal/terminal_display.cpp|platform/terminal/session/terminal_session.h"
    "allowed|app/main.cpp|platform/terminal/terminal_factory.h"
    "allowed|console/state.h|console/errors.h"
    "allowed|app/saver.cpp|platform/platform.h")

set(wrong "")
set(number 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 expected)
  list(GET fields 1 file)
  list(GET fields 2 included)
  math(EXPR number "${number} + 1")
  set(tree ${WORK_DIR}/planted_${number})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${file} "#include \"${included}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "refused" AND (result EQUAL 0 OR NOT output MATCHES "${file}"))
    string(APPEND wrong "\n  not refused: ${file} including ${included}")
  elseif(expected STREQUAL "allowed" AND NOT result EQUAL 0)
    string(APPEND wrong "\n  refused: ${file} including ${included}:\n${output}")
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()

if(wrong)
  message(FATAL_ERROR "The include rule judged wrongly:${wrong}")
endif()
message(STATUS "The include rule refused every planted reach and let the allowed ones through")
