# Installs the header, the static library, a CMake package (find_package(pincel) giving
# pincel::pincel), a pkg-config file, the programs and the sample pictures.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(pincel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/pincel)

install(TARGETS pincel EXPORT pincelTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/pincel/pincel.h ${PROJECT_SOURCE_DIR}/pc/pc.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pincel)
install(EXPORT pincelTargets NAMESPACE pincel:: DESTINATION ${pincel_cmake_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pincelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/pincelConfig.cmake INSTALL_DESTINATION ${pincel_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pincelConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pincelConfig.cmake
              ${PROJECT_BINARY_DIR}/pincelConfigVersion.cmake
        DESTINATION ${pincel_cmake_dir})

# The .pc file finds the prefix from its own place, so an install with --prefix works.
file(RELATIVE_PATH pincel_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" pincel_pc_to_prefix "${pincel_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pincel.pc.in ${PROJECT_BINARY_DIR}/pincel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pincel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The viewers and the demo, and the sample pictures the viewers look for in the current
# folder: `cd share/pincel && crudo`.
install(TARGETS crudo pantalla recuadro demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/present.raw ${PROJECT_SOURCE_DIR}/examples/present.pal
              ${PROJECT_SOURCE_DIR}/examples/eyes.pcx ${PROJECT_SOURCE_DIR}/examples/toast.pcx
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pincel)
