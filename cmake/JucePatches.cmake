# Debian's JUCE is a shared, read-only copy: fixes the plug-in's format wrappers need are kept as
# patches in cmake/patches (paths relative to JUCE's module folder, as `patch -p1` takes them). At
# configure time each file a patch touches is copied from JUCE into <build>/juce-patched and patched
# there; z517_use_patched_juce puts that folder ahead of JUCE's own on a target's include path, so the
# target's `#include <juce_.../...>` finds the patched copy and everything else is JUCE's. A patch that
# does not apply exactly stops the configure.

set(Z517_PATCHED_JUCE_DIR ${CMAKE_BINARY_DIR}/juce-patched)

function(z517_patch_juce)
  find_program(Z517_PATCH_PROGRAM patch)
  if(NOT Z517_PATCH_PROGRAM)
    message(FATAL_ERROR "patch not found (package patch): it applies cmake/patches to JUCE's sources")
  endif()

  file(GLOB patches ${CMAKE_SOURCE_DIR}/cmake/patches/*.patch)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

  # Patched in a scratch folder, then copied over only where the result changed: a reconfigure leaves
  # the copies' times alone and so rebuilds nothing.
  set(scratch ${CMAKE_BINARY_DIR}/juce-patched-scratch)
  file(REMOVE_RECURSE ${scratch})
  set(patched)
  foreach(patch IN LISTS patches)
    file(STRINGS ${patch} targets REGEX "^\\+\\+\\+ ")
    foreach(line IN LISTS targets)
      string(REGEX REPLACE "^\\+\\+\\+ [^/]*/([^\t]*).*$" "\\1" file "${line}")
      if(NOT EXISTS ${JUCE_MODULES_DIR}/${file})
        message(FATAL_ERROR "${patch} patches ${file}, which JUCE (${JUCE_MODULES_DIR}) does not have")
      endif()
      if(NOT file IN_LIST patched)
        get_filename_component(folder ${scratch}/${file} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(COPY_FILE ${JUCE_MODULES_DIR}/${file} ${scratch}/${file})
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${JUCE_MODULES_DIR}/${file})
        list(APPEND patched ${file})
      endif()
    endforeach()
    execute_process(
      COMMAND ${Z517_PATCH_PROGRAM} -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch -d ${scratch} -i ${patch}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${patch} does not apply to JUCE ${JUCE_VERSION} (${JUCE_MODULES_DIR}); update it "
                          "for this JUCE, or drop it if this JUCE has the fix:\n${output}")
    endif()
  endforeach()

  # A copy left from a patch since dropped would still shadow JUCE's file.
  file(GLOB_RECURSE previous RELATIVE ${Z517_PATCHED_JUCE_DIR} ${Z517_PATCHED_JUCE_DIR}/*)
  foreach(file IN LISTS previous)
    if(NOT file IN_LIST patched)
      file(REMOVE ${Z517_PATCHED_JUCE_DIR}/${file})
    endif()
  endforeach()
  foreach(file IN LISTS patched)
    get_filename_component(folder ${Z517_PATCHED_JUCE_DIR}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${scratch}/${file} ${Z517_PATCHED_JUCE_DIR}/${file} ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE ${scratch})
endfunction()

z517_patch_juce()

function(z517_use_patched_juce target)
  target_include_directories(${target} BEFORE PRIVATE ${Z517_PATCHED_JUCE_DIR})
endfunction()
