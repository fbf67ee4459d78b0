# What `cmake --install` puts under the prefix besides the targets' own files:
#   tool:        share/pinpanel/data (the picture, the font and their licences), the licence
#   development: the CMake package (lib/cmake/pinpanel) and pinpanel.pc
include(CMakePackageConfigHelpers)

set(PINPANEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pinpanel)

# The data folder the tool looks for beside its executable (bin/../share/pinpanel/data);
# the drawing sources stay in the repository.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pinpanel/data COMPONENT tool
  PATTERN source EXCLUDE)
install(FILES
  ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/data/franklinGothic.LICENSE.txt
  ${PROJECT_SOURCE_DIR}/data/arduino.LICENSE.txt
  DESTINATION ${PINPANEL_DOC_DIR} COMPONENT tool)

# find_package(pinpanel CONFIG [COMPONENTS <module>...]): the config, the dependency
# finder it shares with the build, and one targets file per module (pinpanel_module).
configure_file(${PROJECT_SOURCE_DIR}/cmake/pinpanelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pinpanelConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pinpanelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/pinpanelConfig.cmake
  ${PROJECT_BINARY_DIR}/pinpanelConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/PinpanelDependencies.cmake
  DESTINATION ${PINPANEL_CMAKE_DIR} COMPONENT development)

# pkg-config: the umbrella pinpanel.pc beside each module's own (pinpanel_pkg_config).
configure_file(${PROJECT_SOURCE_DIR}/cmake/pinpanel.pc.in ${PROJECT_BINARY_DIR}/pinpanel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pinpanel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
