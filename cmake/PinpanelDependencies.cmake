# What each module of the runtime links from outside, found the same way by the build (the
# root CMakeLists.txt) and by the installed package (pinpanelConfig.cmake), so that the
# exported targets name exactly the imported targets the package config makes.
#
# The dependencies are found inside a function: the finders' result variables
# (FREETYPE_LIBRARIES, GLUT_INCLUDE_DIRS, SDL2_LIBRARIES...) stay in the function's scope
# and never reach the caller; only the imported targets come out (and the finders' cache
# entries, which hold what the same finder called by the caller would find). The two
# libraries without a CMake package of their own get pinpanel-prefixed names:
# PkgConfig::pinpanel_epoxy and PkgConfig::pinpanel_sndfile (pkg-config modules), and
# pinpanel::FreeImage (no pkg-config file either).

# The modules, lowest first, and the modules each one links.
set(pinpanel_components support graphics audio runtime board)
set(pinpanel_support_modules "")
set(pinpanel_graphics_modules support)
set(pinpanel_audio_modules support)
set(pinpanel_runtime_modules support graphics audio)
set(pinpanel_board_modules support)

# The outside dependencies of each module.
set(pinpanel_support_dependencies Threads)
set(pinpanel_graphics_dependencies OpenGL epoxy Freetype FreeImage)
set(pinpanel_audio_dependencies Threads SDL2 sndfile kissfft)
set(pinpanel_runtime_dependencies Threads OpenGL GLX X11 GLUT epoxy)
set(pinpanel_board_dependencies Threads)

# pinpanel_find_dependency(<name> <result variable>): finds one dependency and sets the result
# to an empty string when its imported targets exist, else to what to install.
function(pinpanel_find_dependency name result)
  if(name STREQUAL "Threads")
    find_package(Threads QUIET)
    set(targets Threads::Threads)
    set(debian libc6-dev)
  elseif(name STREQUAL "OpenGL")
    find_package(OpenGL QUIET COMPONENTS OpenGL)
    set(targets OpenGL::GL OpenGL::GLU)
    set(debian "libgl-dev libglu1-mesa-dev")
  elseif(name STREQUAL "GLX")
    find_package(OpenGL QUIET COMPONENTS OpenGL GLX)
    set(targets OpenGL::GLX)
    set(debian libglx-dev)
  elseif(name STREQUAL "X11")
    find_package(X11 QUIET)
    set(targets X11::X11)
    set(debian libx11-dev)
  elseif(name STREQUAL "GLUT")
    find_package(GLUT QUIET)
    set(targets GLUT::GLUT)
    set(debian freeglut3-dev)
  elseif(name STREQUAL "Freetype")
    find_package(Freetype QUIET)
    set(targets Freetype::Freetype)
    set(debian libfreetype-dev)
  elseif(name STREQUAL "SDL2")
    find_package(SDL2 QUIET CONFIG)
    set(targets SDL2::SDL2)
    set(debian libsdl2-dev)
  elseif(name STREQUAL "kissfft")
    # Debian packages the shared float build only. Naming no data type keeps the config from
    # making its kissfft::kissfft alias, which it refuses to make twice.
    if(NOT TARGET kissfft::kissfft-float)
      find_package(kissfft QUIET CONFIG COMPONENTS SHARED)
    endif()
    set(targets kissfft::kissfft-float)
    set(debian libkissfft-dev)
  elseif(name STREQUAL "epoxy" OR name STREQUAL "sndfile")
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND AND NOT TARGET PkgConfig::pinpanel_${name})
      pkg_check_modules(pinpanel_${name} QUIET IMPORTED_TARGET ${name})
    endif()
    set(targets PkgConfig::pinpanel_${name})
    if(name STREQUAL "epoxy")
      set(debian "libepoxy-dev pkgconf")
    else()
      set(debian "libsndfile1-dev pkgconf")
    endif()
  elseif(name STREQUAL "FreeImage")
    if(NOT TARGET pinpanel::FreeImage)
      find_path(pinpanel_FreeImage_INCLUDE_DIR FreeImage.h)
      find_library(pinpanel_FreeImage_LIBRARY freeimage)
      mark_as_advanced(pinpanel_FreeImage_INCLUDE_DIR pinpanel_FreeImage_LIBRARY)
      if(pinpanel_FreeImage_INCLUDE_DIR AND pinpanel_FreeImage_LIBRARY)
        add_library(pinpanel::FreeImage UNKNOWN IMPORTED)
        set_target_properties(pinpanel::FreeImage PROPERTIES
          IMPORTED_LOCATION "${pinpanel_FreeImage_LIBRARY}"
          INTERFACE_INCLUDE_DIRECTORIES "${pinpanel_FreeImage_INCLUDE_DIR}")
      endif()
    endif()
    set(targets pinpanel::FreeImage)
    set(debian libfreeimage-dev)
  else()
    message(FATAL_ERROR "pinpanel: unknown dependency ${name}")
  endif()
  set(missing "")
  foreach(target IN LISTS targets)
    if(NOT TARGET ${target})
      set(missing "${name} (Debian package ${debian})")
    endif()
  endforeach()
  set(${result} "${missing}" PARENT_SCOPE)
endfunction()

# pinpanel_find_component(<module> <result variable>): finds the outside dependencies of a
# module and of the modules it links; sets the result to an empty string when all are
# there, else to a sentence on what is missing.
function(pinpanel_find_component component result)
  if(NOT component IN_LIST pinpanel_components)
    string(REPLACE ";" ", " known "${pinpanel_components}")
    set(${result} "does not exist (the components are ${known})" PARENT_SCOPE)
    return()
  endif()
  set(missing "")
  foreach(module IN LISTS pinpanel_${component}_modules component)
    foreach(dependency IN LISTS pinpanel_${module}_dependencies)
      pinpanel_find_dependency(${dependency} not_found)
      if(not_found AND NOT not_found IN_LIST missing)
        list(APPEND missing "${not_found}")
      endif()
    endforeach()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    set(${result} "needs ${missing}, not found" PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()
