# What every Debian package of the project shares (cpack in a Linux tree): the fields, the
# documents Debian asks of a package, stripped binaries, and the Multi-Arch field. The
# packages are native (we are upstream and packager: version 1.0.0, no Debian revision),
# all built from one source, "raviriz32", whose changelog and copyright they carry.
set(RAVIRIZ_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The changelog's newest entry names the version the packages carry.
file(STRINGS ${RAVIRIZ_PACKAGING_DIR}/changelog raviriz_changelog_top LIMIT_COUNT 1)
if(NOT raviriz_changelog_top MATCHES "^raviriz32 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()

# Compressed as Debian wants (best compression, no name or time in the header): the
# Multi-Arch "same" packages of each architecture must hold the very same bytes.
function(raviriz_gzip_for_package source output)
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
raviriz_gzip_for_package(${RAVIRIZ_PACKAGING_DIR}/changelog
  ${PROJECT_BINARY_DIR}/packaging/changelog.gz)

# The copyright file and the changelog in /usr/share/doc/<package>.
function(raviriz_package_documents package component)
  install(FILES ${RAVIRIZ_PACKAGING_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DESTINATION share/doc/${package} COMPONENT ${component})
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "raviriz32 developers <dev@raviriz32.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE raviriz32)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack writes no Multi-Arch field: a script adds it to the packages that name one in
# CPACK_RAVIRIZ_MULTI_ARCH_<package> (cmake/debian_multi_arch.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_multi_arch.cmake)
