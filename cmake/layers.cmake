# The link rule, checked when the build is configured: each target may reach
# the project libraries of the layers below its own (cmake/layer_graph.cmake),
# directly or through another library, and a target that links anything else
# stops the configuration.

include(${CMAKE_CURRENT_LIST_DIR}/layer_graph.cmake)

# Sets `out_var` to every project library that `target` links, directly or
# through the project libraries it links. Links to anything else (system
# and test libraries) are not layer edges.
function(memoban_link_closure target out_var)
  set(project_targets "")
  foreach(layer IN LISTS MEMOBAN_LAYERS)
    list(APPEND project_targets ${MEMOBAN_LAYER_${layer}_TARGET})
  endforeach()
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
      if(link IN_LIST project_targets AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Sets `out_var` to the targets of the layers below any layer built into `target`.
function(memoban_link_allowed target out_var)
  set(allowed "")
  foreach(layer IN LISTS MEMOBAN_LAYERS)
    if(NOT MEMOBAN_LAYER_${layer}_TARGET STREQUAL target)
      continue()
    endif()
    memoban_layers_below(${layer} below)
    foreach(lower IN LISTS below)
      set(lower_target ${MEMOBAN_LAYER_${lower}_TARGET})
      if(NOT lower_target STREQUAL target AND NOT lower_target IN_LIST allowed)
        list(APPEND allowed ${lower_target})
      endif()
    endforeach()
  endforeach()
  set(${out_var} ${allowed} PARENT_SCOPE)
endfunction()

# Stops the configuration where a target of the graph reaches a project
# library its layers may not. A target that is not built is skipped.
function(memoban_check_layers)
  set(targets "")
  foreach(layer IN LISTS MEMOBAN_LAYERS)
    list(APPEND targets ${MEMOBAN_LAYER_${layer}_TARGET})
  endforeach()
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    if(NOT TARGET ${target})
      continue()
    endif()
    memoban_link_allowed(${target} allowed)
    memoban_link_closure(${target} reached)
    foreach(library IN LISTS reached)
      if(NOT library IN_LIST allowed)
        message(FATAL_ERROR "Layer rule: ${target} may not link ${library} (it may link: ${allowed}). "
                            "See cmake/layer_graph.cmake.")
      endif()
    endforeach()
  endforeach()
endfunction()
