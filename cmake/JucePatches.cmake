# Debian's JUCE is a shared, read-only copy: fixes the plug-in's format wrappers need are kept as
# patches in cmake/patches (paths relative to JUCE's module folder, as `patch -p1` takes them). At
# configure time <build>/juce-patched gets a copy of JUCE's plug-in client module (whole: its wrapper
# sources include their parts by relative paths) and of each other file a patch touches, and the
# patches are applied there. z517_use_patched_juce builds a plug-in's format wrappers from that copy,
# with the folder ahead of JUCE's own on their include path, so their `#include <juce_.../...>` find the
# patched files; everything else, the shared code included, compiles against JUCE itself. A patch that
# does not apply exactly stops the configure.

set(Z517_PATCHED_JUCE_DIR ${CMAKE_BINARY_DIR}/juce-patched)

function(z517_patch_juce)
  find_program(Z517_PATCH_PROGRAM patch)
  if(NOT Z517_PATCH_PROGRAM)
    message(FATAL_ERROR "patch not found (package patch): it applies cmake/patches to JUCE's sources")
  endif()

  file(GLOB patches ${CMAKE_SOURCE_DIR}/cmake/patches/*.patch)
  file(GLOB_RECURSE copied RELATIVE ${JUCE_MODULES_DIR} ${JUCE_MODULES_DIR}/juce_audio_plugin_client/*)
  foreach(patch IN LISTS patches)
    file(STRINGS ${patch} lines REGEX "^\\+\\+\\+ ")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^\\+\\+\\+ [^/]*/([^\t]*).*$" "\\1" file "${line}")
      if(NOT EXISTS ${JUCE_MODULES_DIR}/${file})
        message(FATAL_ERROR "${patch} patches ${file}, which JUCE (${JUCE_MODULES_DIR}) does not have")
      endif()
      list(APPEND copied ${file})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES copied)

  # Copied and patched in a scratch folder, then moved over only where a file changed: a reconfigure
  # leaves the copies' times alone and so rebuilds nothing.
  set(scratch ${CMAKE_BINARY_DIR}/juce-patched-scratch)
  file(REMOVE_RECURSE ${scratch})
  foreach(file IN LISTS copied)
    get_filename_component(folder ${scratch}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${JUCE_MODULES_DIR}/${file} ${scratch}/${file})
  endforeach()
  foreach(patch IN LISTS patches)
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
    if(NOT file IN_LIST copied)
      file(REMOVE ${Z517_PATCHED_JUCE_DIR}/${file})
    endif()
  endforeach()
  foreach(file IN LISTS copied)
    get_filename_component(folder ${Z517_PATCHED_JUCE_DIR}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${scratch}/${file} ${Z517_PATCHED_JUCE_DIR}/${file} ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE ${scratch})

  list(TRANSFORM copied PREPEND ${JUCE_MODULES_DIR}/)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches} ${copied})
endfunction()

z517_patch_juce()

# Builds each format wrapper of `plugin` (a juce_add_plugin target) from the patched copy.
function(z517_use_patched_juce plugin)
  set(original ${JUCE_MODULES_DIR}/juce_audio_plugin_client/)
  set(patched ${Z517_PATCHED_JUCE_DIR}/juce_audio_plugin_client/)
  string(LENGTH "${original}" length)
  get_target_property(formats ${plugin} JUCE_FORMATS)
  foreach(format IN LISTS formats)
    if(NOT TARGET ${plugin}_${format})
      continue()
    endif()
    # The wrapper's sources come from JUCE's interface library for the format.
    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    set(moved)
    foreach(source IN LISTS sources)
      string(SUBSTRING "${source}" 0 ${length} head)
      if(head STREQUAL original)
        string(SUBSTRING "${source}" ${length} -1 tail)
        set(source ${patched}${tail})
      endif()
      list(APPEND moved ${source})
    endforeach()
    set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${moved}")
    target_include_directories(${plugin}_${format} BEFORE PRIVATE ${Z517_PATCHED_JUCE_DIR})
  endforeach()
endfunction()
