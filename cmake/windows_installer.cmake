# The Windows installer, made with makensis from install/windows/installer.nsi around the zip's
# folder: brakka-vornathrix-windows-setup.exe, beside the zip.
find_program(BRAKKA_MAKENSIS makensis REQUIRED)

# brakka_windows_installer(TARGET OUTPUT VERSION): a target making the installer OUTPUT that
# installs the game as version VERSION (x.y.z).
function(brakka_windows_installer target output version)
  add_custom_command(OUTPUT ${output}
    COMMAND ${BRAKKA_MAKENSIS} -V2 -DVERSION=${version} -DVERSION4=${version}.0
            -DFILES=${CMAKE_BINARY_DIR}/zip/brakka-vornathrix -DICON=${CMAKE_SOURCE_DIR}/data/brakka.ico
            -DOUTFILE=${output} "-DPUBLISHER=${BRAKKA_PUBLISHER}" "-DCOPYRIGHT=${BRAKKA_COPYRIGHT}"
            ${CMAKE_SOURCE_DIR}/install/windows/installer.nsi
    DEPENDS ${BRAKKA_WINDOWS_ZIP} ${CMAKE_SOURCE_DIR}/install/windows/installer.nsi
            ${CMAKE_SOURCE_DIR}/data/brakka.ico
    COMMENT "Making ${output}")
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

set(BRAKKA_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/brakka-vornathrix-windows-setup.exe)
brakka_windows_installer(windows_installer ${BRAKKA_WINDOWS_INSTALLER} ${PROJECT_VERSION})
