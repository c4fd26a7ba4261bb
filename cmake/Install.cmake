include(CMakePackageConfigHelpers)

install(TARGETS tavrix tavrix_platform tavrix_viewform tavrix_texture
  EXPORT TavrixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Tavrix)
install(TARGETS tavrix-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT TavrixTargets NAMESPACE Tavrix::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TavrixConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TavrixConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TavrixConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TavrixConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TavrixConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)
