# The Wine module's Debian package (cpack in a Wine module tree): raviriz32-wine of the
# tree's architecture, i386 for the shipped 32-bit program under 32-bit Wine, amd64 for
# the x86_64 program under wine64. One package name for both, Multi-Arch "same": a machine
# may hold both, each module in its architecture's library folder, and the package's
# architecture makes its dependencies (the C library, libsystemd) that architecture's.
# raviriz32-wine-setup (arch all) puts the module beside a program in a Wine prefix.
include(${PROJECT_SOURCE_DIR}/cmake/debian_package.cmake)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(raviriz_wine_arch i386)
  set(raviriz_wine_triplet i386-linux-gnu)
  set(raviriz_wine_loader wine32)
else()
  set(raviriz_wine_arch amd64)
  set(raviriz_wine_triplet x86_64-linux-gnu)
  set(raviriz_wine_loader wine64)
endif()

# raviriz32-wine-setup looks for the module here, by the program's architecture.
install(TARGETS rasapi32_wine LIBRARY DESTINATION lib/${raviriz_wine_triplet}/raviriz32/wine
  COMPONENT wine_module)
raviriz_package_documents(raviriz32-wine wine_module)

set(CPACK_COMPONENTS_ALL wine_module)
set(CPACK_DEBIAN_WINE_MODULE_PACKAGE_NAME raviriz32-wine)
set(CPACK_DEBIAN_WINE_MODULE_PACKAGE_ARCHITECTURE ${raviriz_wine_arch})
set(CPACK_RAVIRIZ_MULTI_ARCH_raviriz32-wine same)
set(CPACK_DEBIAN_WINE_MODULE_PACKAGE_DEPENDS "raviriz32-wine-setup (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_WINE_MODULE_PACKAGE_RECOMMENDS ${raviriz_wine_loader})
set(CPACK_DEBIAN_WINE_MODULE_DESCRIPTION
  "raviriz32's Remote Access module for Wine, over NetworkManager
A Windows host program running under Wine starts the Windows build of
raviriz32, which loads the Remote Access library; Wine's own lists no
entries and cannot dial. This module, laid beside raviriz32.exe in a Wine
prefix by raviriz32-wine-setup, serves the answers from NetworkManager over
the system D-Bus instead.

Install the architecture of the Windows program: i386 for the 32-bit
program (32-bit Wine), amd64 for the x86_64 program (wine64).")
include(CPack)
