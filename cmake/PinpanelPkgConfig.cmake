# pinpanel_pkg_config(<module>): writes pinpanel-<module>.pc from cmake/pinpanel-module.pc.in
# and installs it (development component). What each module needs from outside, as
# pkg-config modules and linker flags, public (its headers use it) or private (only its
# sources do); keep these lists alike with the modules' target_link_libraries.
# The static libraries (the default) list the private part in Requires and Libs, so that a
# plain `pkg-config --libs` links; shared libraries keep it in the .private fields.
# The files are relocatable: the prefix is found from where the file lies.

set(pinpanel_support_pc_description "clock, random numbers, logging, paths, text, math and noise")
set(pinpanel_support_pc_requires "")
set(pinpanel_support_pc_requires_private "")
set(pinpanel_support_pc_libs "-pthread")

set(pinpanel_graphics_pc_description "drawing: primitives, images, textures, TrueType fonts, shapes, bitmap text")
set(pinpanel_graphics_pc_requires "pinpanel-support gl glu epoxy")
set(pinpanel_graphics_pc_requires_private "freetype2")
set(pinpanel_graphics_pc_libs_private "-lfreeimage")

set(pinpanel_audio_pc_description "sound players and the sound system")
set(pinpanel_audio_pc_requires "pinpanel-support")
set(pinpanel_audio_pc_requires_private "sdl2 sndfile kissfft-float")
set(pinpanel_audio_pc_libs_private "-pthread")

set(pinpanel_runtime_pc_description "application runner, exit sequence and the GLUT window")
set(pinpanel_runtime_pc_requires "pinpanel-support")
set(pinpanel_runtime_pc_requires_private "pinpanel-graphics pinpanel-audio glut epoxy gl glx x11")
set(pinpanel_runtime_pc_libs "-pthread")

set(pinpanel_board_pc_description "serial port and Firmata client")
set(pinpanel_board_pc_requires "pinpanel-support")
set(pinpanel_board_pc_requires_private "")
set(pinpanel_board_pc_libs "-pthread")

string(REGEX REPLACE "[^/]+" ".." PINPANEL_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

function(pinpanel_pkg_config module)
  set(pc_module ${module})
  set(pc_description "${pinpanel_${module}_pc_description}")
  set(pc_requires "${pinpanel_${module}_pc_requires}")
  set(pc_requires_private "${pinpanel_${module}_pc_requires_private}")
  set(pc_libs "${pinpanel_${module}_pc_libs}")
  set(pc_libs_private "${pinpanel_${module}_pc_libs_private}")
  if(NOT BUILD_SHARED_LIBS)
    string(JOIN " " pc_requires ${pc_requires} ${pc_requires_private})
    string(JOIN " " pc_libs ${pc_libs} ${pc_libs_private})
    set(pc_requires_private "")
    set(pc_libs_private "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/pinpanel-module.pc.in
    ${PROJECT_BINARY_DIR}/pinpanel-${module}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pinpanel-${module}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()
