# The Debian package of the game, made by `cpack -G DEB` in a build with BRAKKA_DEB=ON: the
# install rules above plus the files every Debian package carries.

set(BRAKKA_DEB_MAINTAINER "Brakka Vornathrix team <brakka-vornathrix@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/brakka-vornathrix)
configure_file(install/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_BINARY_DIR}/changelog -DOUTPUT=${changelog}
          -P ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
  DEPENDS ${CMAKE_BINARY_DIR}/changelog cmake/gzip_file.cmake)
add_custom_target(deb_changelog ALL DEPENDS ${changelog})
install(FILES install/copyright ${changelog} DESTINATION ${doc_dir})

# Stripped as dh_strip does, of the debug symbols and the sections no one reads at run time.
set(stripped ${BRAKKA_LIBEXEC_DIR}/brakka)
if(TARGET brakka-board)
  list(APPEND stripped ${BRAKKA_BIN_DIR}/brakka-board)
endif()
foreach(program IN LISTS stripped)
  install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment
      --remove-section=.note \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}
      COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brakka-vornathrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRAKKA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "single-player arcade game over a scrolling ground")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/install/description)
# The libraries the program links decide its dependencies, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories as Debian has them whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
