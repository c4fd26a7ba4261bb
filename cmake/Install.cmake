include(CMakePackageConfigHelpers)

set(tavrix_installed tavrix tavrix_platform tavrix_viewform tavrix_texture)
if(TAVRIX_BUILD_MESH)
  list(APPEND tavrix_installed tavrix_mesh)
endif()
install(TARGETS ${tavrix_installed}
  EXPORT TavrixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Tavrix)
install(EXPORT TavrixTargets NAMESPACE Tavrix::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)

# Tavrix's own files beside the libraries: the sanitizers' suppressions on Linux, the toolchain
# file on Windows.
set(TAVRIX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tavrix)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TavrixConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TavrixConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix
  PATH_VARS TAVRIX_INSTALL_DATADIR)
# Minor versions only add: a viewer written for 1.0 builds against any 1.x.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TavrixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TavrixConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TavrixConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)

# The installed folder TO (as the GNUInstallDirs variables give it) seen from the installed
# folder FROM, written as BASE, the expression for FROM, and the relative path: an installed tree
# can then be moved. Absolute folders stay absolute.
function(tavrix_install_path from to base out)
  if(IS_ABSOLUTE "${to}")
    set(path "${to}")
  elseif(IS_ABSOLUTE "${from}")
    set(path "${CMAKE_INSTALL_PREFIX}/${to}")
  else()
    file(RELATIVE_PATH path "/prefix/${from}" "/prefix/${to}")
    set(path "${base}/${path}")
  endif()
  string(REGEX REPLACE "/$" "" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# pkg-config, for builds without CMake. The libraries are static only, so every link is a
# static one: their dependencies go in Requires, where `pkg-config --libs tavrix` alone gives
# a complete link line (and --static one with the dependencies' own private libraries too).
# Windows' own libraries have no pkg-config files: they are named in Libs. libpng is static
# there, and its file names zlib only for --static links: zlib is named too.
set(pc_folder ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
tavrix_install_path(${pc_folder} "" "\${pcfiledir}" TAVRIX_PC_PREFIX)
tavrix_install_path("" ${CMAKE_INSTALL_LIBDIR} "\${prefix}" TAVRIX_PC_LIBDIR)
tavrix_install_path("" ${CMAKE_INSTALL_INCLUDEDIR} "\${prefix}" TAVRIX_PC_INCLUDEDIR)
tavrix_install_path("" ${TAVRIX_INSTALL_DATADIR} "\${prefix}" TAVRIX_PC_DATADIR)
if(WIN32)
  set(TAVRIX_PC_REQUIRES "libjpeg libpng zlib")
  set(TAVRIX_PC_SYSTEM_LIBS " -lglu32 -lopengl32 -lgdi32 -luser32")
else()
  set(TAVRIX_PC_REQUIRES "gl glu x11 libjpeg libpng")
  # SDL2 is loaded when its backend starts, and message boxes load SDL2_ttf and fontconfig, with
  # dlopen, which older C libraries keep apart.
  set(TAVRIX_PC_SYSTEM_LIBS "")
  foreach(library IN LISTS CMAKE_DL_LIBS)
    string(APPEND TAVRIX_PC_SYSTEM_LIBS " -l${library}")
  endforeach()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavrix.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tavrix.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavrix.pc DESTINATION ${pc_folder})
# The mesh library's module: tavrix's with assimp.
if(TAVRIX_BUILD_MESH)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tavrix-mesh.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/tavrix-mesh.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavrix-mesh.pc DESTINATION ${pc_folder})
endif()

# Tavrix::imgui in an export set of its own, beside its module tavrix-imgui: the package finds
# Dear ImGui (and stb) only for a user who asks for it, find_package(Tavrix COMPONENTS imgui).
if(TARGET tavrix_imgui)
  install(TARGETS tavrix_imgui EXPORT TavrixImGuiTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Tavrix)
  install(EXPORT TavrixImGuiTargets NAMESPACE Tavrix::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/TavrixImGuiDependency.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tavrix-imgui.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/tavrix-imgui.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavrix-imgui.pc DESTINATION ${pc_folder})
endif()

if(WIN32)
  # The compiler settings the libraries were built with, for a user's viewer.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake DESTINATION ${TAVRIX_INSTALL_DATADIR})
else()
  # For a user's sanitized tests: the leaks of the system libraries under us (X11; the Wayland
  # file holds the X11 one's too, as LeakSanitizer reads a single file).
  install(FILES ${PROJECT_SOURCE_DIR}/tools/sanitizer-suppressions/lsan.supp
    ${PROJECT_BINARY_DIR}/lsan-wayland.supp DESTINATION ${TAVRIX_INSTALL_DATADIR})
endif()

# The demo reads tekstura.jpg from its working folder. On Windows both go to bin, where a
# program's folder is the working folder it starts in from the Explorer.
if(TAVRIX_BUILD_DEMO AND WIN32)
  install(TARGETS tavrix-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TAVRIX_DEMO_TEXTURE} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# On Linux the binary lives out of the way and bin/tavrix-demo is a launcher that starts it
# from the texture's folder. The binary keeps its name: its message boxes are titled with it.
if(TAVRIX_BUILD_DEMO AND NOT WIN32)
  set(demo_libexec ${CMAKE_INSTALL_LIBEXECDIR}/tavrix)
  set(demo_data ${TAVRIX_INSTALL_DATADIR})
  install(TARGETS tavrix-demo RUNTIME DESTINATION ${demo_libexec})
  install(FILES ${TAVRIX_DEMO_TEXTURE} DESTINATION ${demo_data})
  tavrix_install_path(${CMAKE_INSTALL_BINDIR} ${demo_libexec} "\$bin" TAVRIX_DEMO_BINARY_FOLDER)
  tavrix_install_path(${CMAKE_INSTALL_BINDIR} ${demo_data} "\$bin" TAVRIX_DEMO_TEXTURE_FOLDER)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tavrix-demo.in
    ${CMAKE_CURRENT_BINARY_DIR}/launcher/tavrix-demo @ONLY)
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launcher/tavrix-demo
    DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
