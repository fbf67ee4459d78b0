# pinpanel_module(<name> HEADERS <public headers...>)
#
# Turns the library target <name> (one per source folder) into a module of the runtime: the
# alias pinpanel::<name>, the file libpinpanel-<name>.a (or, with BUILD_SHARED_LIBS,
# libpinpanel-<name>.so.<major>), and its public headers, which are included by module
# ("support/log.h") from the source root when building and from include/pinpanel once
# installed. Installing puts the library and headers in the development component, the
# targets in an export set of their own (pinpanel-<name>-targets.cmake, one component of
# the package config) and writes the module's pkg-config file, pinpanel-<name>.pc.
function(pinpanel_module name)
  cmake_parse_arguments(M "" "" "HEADERS" ${ARGN})
  add_library(pinpanel::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME pinpanel-${name}
    EXPORT_NAME ${name}
    POSITION_INDEPENDENT_CODE ON)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    # SONAME libpinpanel-<name>.so.<major>; every symbol carries the version node
    # PINPANEL_<major> (cmake/pinpanel.map.in).
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR})
    target_link_options(${name} PRIVATE
      "LINKER:--version-script=${PINPANEL_VERSION_SCRIPT}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${PINPANEL_VERSION_SCRIPT}")
  endif()
  target_sources(${name} PUBLIC
    FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${M_HEADERS})
  install(TARGETS ${name} EXPORT pinpanel-${name}-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tool NAMELINK_COMPONENT development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pinpanel COMPONENT development)
  install(EXPORT pinpanel-${name}-targets NAMESPACE pinpanel::
    DESTINATION ${PINPANEL_CMAKE_DIR} COMPONENT development)
  pinpanel_pkg_config(${name})
endfunction()
