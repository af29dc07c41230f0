# The Windows download: brakka-vornathrix-windows.zip, one folder holding brakka.exe, the data
# files and a README for players, made by the windows_zip target.
set(zip_root ${CMAKE_BINARY_DIR}/zip)
set(zip_folder ${zip_root}/brakka-vornathrix)
set(BRAKKA_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/brakka-vornathrix-windows.zip)
configure_file(${CMAKE_SOURCE_DIR}/install/windows/README.txt.in ${CMAKE_BINARY_DIR}/generated/README.txt
               @ONLY NEWLINE_STYLE CRLF)
set(zip_data)
set(zip_entries brakka-vornathrix/brakka.exe brakka-vornathrix/README.txt)
foreach(f ${BRAKKA_DATA_FILES})
  list(APPEND zip_data ${CMAKE_SOURCE_DIR}/data/${f})
  list(APPEND zip_entries brakka-vornathrix/${f})
endforeach()
# Info-ZIP's zip, with no extra fields (cmake's own zip keeps each file's access time): the
# entries in a fixed order with a fixed date, so that the same sources give the same zip.
find_program(BRAKKA_ZIP zip REQUIRED)
add_custom_command(OUTPUT ${BRAKKA_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_root}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:brakka> ${zip_data}
          ${CMAKE_BINARY_DIR}/generated/README.txt ${zip_folder}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${BRAKKA_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_root} ${CMAKE_COMMAND} -E env TZ=UTC
          touch -d "2000-01-01 00:00:00" ${zip_entries}
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_root} ${CMAKE_COMMAND} -E env TZ=UTC
          ${BRAKKA_ZIP} -q -X -D -9 ${BRAKKA_WINDOWS_ZIP} ${zip_entries}
  DEPENDS brakka ${zip_data} ${CMAKE_BINARY_DIR}/generated/README.txt
  COMMENT "Packing ${BRAKKA_WINDOWS_ZIP}")
add_custom_target(windows_zip ALL DEPENDS ${BRAKKA_WINDOWS_ZIP})
