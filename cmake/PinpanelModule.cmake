# pinpanel_module(<name> HEADERS <public headers...>)
#
# Turns the library target <name> (one per source folder) into a module of the runtime: the
# alias pinpanel::<name>, the file libpinpanel-<name>.a, and its public headers, which are
# included by module ("support/log.h") from the source root when building and from
# include/pinpanel once installed. Installing puts the library and headers in the
# development component and in the export set of the package config.
function(pinpanel_module name)
  cmake_parse_arguments(M "" "" "HEADERS" ${ARGN})
  add_library(pinpanel::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME pinpanel-${name}
    EXPORT_NAME ${name}
    POSITION_INDEPENDENT_CODE ON)
  target_sources(${name} PUBLIC
    FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${M_HEADERS})
  install(TARGETS ${name} EXPORT pinpanelTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pinpanel COMPONENT development)
endfunction()
