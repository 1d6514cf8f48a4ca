# Adds an LV2 plug-in class to a bundle's manifest (JUCE 7 declares every effect as a plain lv2:Plugin,
# so hosts cannot file it under its kind). Run after juce_lv2_helper has written the manifest:
#   cmake -Dmanifest=<bundle>/manifest.ttl -Duri=<plug-in URI> -Dclass=lv2:EQPlugin -P Lv2PluginClass.cmake
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "no LV2 manifest at ${manifest}")
endif()
file(READ "${manifest}" text)
set(statement "<${uri}> a ${class} .")
string(FIND "${text}" "${statement}" at)
if(at EQUAL -1)
  file(APPEND "${manifest}" "\n${statement}\n")
endif()
