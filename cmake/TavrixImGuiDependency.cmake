# Dear ImGui 1.86 with its OpenGL 2 renderer, as Tavrix's widgets (Tavrix::imgui) are built on
# it: Debian's libimgui-dev through pkg-config (its imgui.pc requires stb), or on Windows the
# MinGW build of the same source that tools/build-imgui-mingw.sh makes (its prefix on
# CMAKE_PREFIX_PATH). Defines the imported target TavrixDeps::imgui and TavrixImGui_FOUND; used
# by the build and by the installed package, for users of Tavrix::imgui only.
set(TavrixImGui_FOUND FALSE)
if(TARGET TavrixDeps::imgui)
  set(TavrixImGui_FOUND TRUE)
elseif(WIN32)
  find_path(TAVRIX_IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui)
  find_library(TAVRIX_IMGUI_LIBRARY imgui)
  if(TAVRIX_IMGUI_INCLUDE_DIR AND TAVRIX_IMGUI_LIBRARY)
    add_library(TavrixDeps::imgui STATIC IMPORTED GLOBAL)
    set_target_properties(TavrixDeps::imgui PROPERTIES
      IMPORTED_LOCATION ${TAVRIX_IMGUI_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${TAVRIX_IMGUI_INCLUDE_DIR}
      INTERFACE_LINK_LIBRARIES opengl32) # the renderer's, after the archive
    set(TavrixImGui_FOUND TRUE)
  endif()
else()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(TAVRIX_IMGUI QUIET IMPORTED_TARGET GLOBAL imgui)
  endif()
  if(TAVRIX_IMGUI_FOUND)
    add_library(TavrixDeps::imgui INTERFACE IMPORTED GLOBAL)
    set_target_properties(TavrixDeps::imgui PROPERTIES
      INTERFACE_LINK_LIBRARIES PkgConfig::TAVRIX_IMGUI)
    set(TavrixImGui_FOUND TRUE)
  endif()
endif()
