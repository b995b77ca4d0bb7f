# Installs the library, its header and the files by which a build finds them; nothing else.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KarvelonAPI)

install(TARGETS KarvelonAPI EXPORT KarvelonAPI INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/KarvelonAPI.h TYPE INCLUDE)

install(EXPORT KarvelonAPI NAMESPACE KarvelonAPI:: FILE KarvelonAPIConfig.cmake
        DESTINATION ${package_dir})
write_basic_package_version_file(KarvelonAPIConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KarvelonAPIConfigVersion.cmake DESTINATION ${package_dir})

# The paths are relative to the .pc file, so that the prefix can be chosen at install time.
file(RELATIVE_PATH pc_to_include ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/KarvelonAPI.pc.in KarvelonAPI.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/KarvelonAPI.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
