# What `cmake --install` puts under the prefix besides the targets' own files:
#   tool:        share/pinpanel/data (the picture, the font and their licences), the licence
#   development: the exported CMake package (lib/cmake/pinpanel) and pinpanel.pc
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

# find_package(pinpanel CONFIG): the exported targets and the dependencies they need.
set(PINPANEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pinpanel)
install(EXPORT pinpanelTargets NAMESPACE pinpanel::
  DESTINATION ${PINPANEL_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pinpanelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pinpanelConfig.cmake
  INSTALL_DESTINATION ${PINPANEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pinpanelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/pinpanelConfig.cmake
  ${PROJECT_BINARY_DIR}/pinpanelConfigVersion.cmake
  DESTINATION ${PINPANEL_CMAKE_DIR} COMPONENT development)

# pkg-config: every module in one file, for builds without CMake.
string(REGEX REPLACE "[^/]+" ".." PINPANEL_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pinpanel.pc.in ${PROJECT_BINARY_DIR}/pinpanel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pinpanel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
