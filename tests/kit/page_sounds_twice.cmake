# Compresses the page's sounds again from the same WAVE files and compares them with the
# build's, byte for byte: the site's version is a digest of its files, so a sound that came out
# different each time would make every build a new one for the players.
foreach(var PYTHON PAGE_DATA BUILT WORK WAVES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "page_sounds_twice.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
string(REPLACE "," ";" waves "${WAVES}")
execute_process(COMMAND "${PYTHON}" "${PAGE_DATA}" sounds "${WORK}" ${waves}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "page_data.py sounds failed (${result}): ${errors}")
endif()

set(differ)
foreach(wave ${waves})
  get_filename_component(name "${wave}" NAME_WE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${BUILT}/${name}.ogg" "${WORK}/${name}.ogg"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND differ ${name}.ogg)
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "compressed again, these differ from the build's: ${differ}")
endif()
list(LENGTH waves count)
message(STATUS "all ${count} sounds compressed again are the build's bytes")
