# The layer rule, checked when the build is configured: each target names the
# project libraries it may reach, directly or through another library, and a
# target that links anything else stops the configuration. The arrows point
# one way only: app -> box -> console -> platform_core, and the terminal
# binding is reached only by the program and the platform's own tests.

# The project's own libraries; links to anything else (system and test
# libraries) are not layer edges.
set(MEMOBAN_LAYER_LIBRARIES platform_core platform_terminal platform_fake console box app
    test_support test_support_console test_support_pty test_support_terminal)

# Appends to `out_var` every project library that `target` links, directly
# or through the project libraries it links.
function(memoban_layer_closure target out_var)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(links ${current} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link IN_LIST MEMOBAN_LAYER_LIBRARIES AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Stops the configuration when `target` reaches a project library outside
# the ones listed after MAY_LINK. A target that is not built is skipped.
function(memoban_layer_rule target)
  cmake_parse_arguments(PARSE_ARGV 1 rule "" "" "MAY_LINK")
  if(NOT TARGET ${target})
    return()
  endif()
  memoban_layer_closure(${target} reached)
  foreach(library IN LISTS reached)
    if(NOT library IN_LIST rule_MAY_LINK)
      message(FATAL_ERROR "Layer rule: ${target} may not link ${library} "
                          "(it may link: ${rule_MAY_LINK}). See CODE-MAP.md.")
    endif()
  endforeach()
endfunction()

# The rules of this tree.
function(memoban_check_layers)
  memoban_layer_rule(platform_core MAY_LINK)
  memoban_layer_rule(platform_terminal MAY_LINK platform_core)
  memoban_layer_rule(platform_fake MAY_LINK platform_core)
  memoban_layer_rule(console MAY_LINK platform_core)
  memoban_layer_rule(box MAY_LINK console platform_core)
  memoban_layer_rule(app MAY_LINK box console platform_core)
  memoban_layer_rule(memoban MAY_LINK app box console platform_core platform_terminal)
  # The test support libraries, split by what they reach.
  memoban_layer_rule(test_support MAY_LINK platform_core)
  memoban_layer_rule(test_support_console MAY_LINK test_support console platform_core platform_fake)
  memoban_layer_rule(test_support_pty MAY_LINK)
  memoban_layer_rule(test_support_terminal MAY_LINK test_support test_support_pty platform_terminal platform_core)
  # The layers' tests run on the fake alone: no test of the console layer or
  # above can reach the real terminal, through a support library or not.
  set(fake_support test_support test_support_console platform_fake platform_core)
  memoban_layer_rule(console_tests MAY_LINK console ${fake_support})
  memoban_layer_rule(box_tests MAY_LINK box console ${fake_support})
  memoban_layer_rule(app_tests MAY_LINK app box console ${fake_support})
endfunction()
