# `cpack -G DEB` in a build folder: a Debian package of the tool (the tool component: the
# program, its data, the launcher entry, the icon and the licences). Its Depends line is
# worked out by dpkg-shlibdeps from the libraries the program really links.
set(CPACK_PACKAGE_NAME pinpanel)
set(CPACK_PACKAGE_VENDOR "the pin panel developers")
set(CPACK_PACKAGE_CONTACT "the pin panel developers <pinpanel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(PINPANEL_PACKAGE_LONG_DESCRIPTION
  "Shows a picture of a microcontroller board and one square per digital pin 2-13;
 clicking a square toggles that pin on a board running Firmata firmware over a serial
 port at 57600 baud, 8N1.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME pinpanel)
set(CPACK_DEBIAN_TOOL_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_TOOL_DESCRIPTION
  "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${PINPANEL_PACKAGE_LONG_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Mesa's drivers are loaded at run time, so no library dependency names them.
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "libgl1-mesa-dri")

include(CPack)
