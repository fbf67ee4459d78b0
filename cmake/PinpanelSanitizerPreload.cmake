# PINPANEL_SANITIZER_PRELOAD: what a sanitized GL program run as its own process needs in
# LD_PRELOAD for a clean leak check at exit. Mesa unloads its driver when freeglut closes
# the display during exit, before the leak check runs; the driver's allocations then have
# no module name for the suppressions to match. Preloading it keeps it mapped (the
# sanitizer runtime must stay first in the list). Empty without PINPANEL_SANITIZE.
set(PINPANEL_SANITIZER_PRELOAD "")
if(PINPANEL_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE pinpanel_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(PINPANEL_MESA_SOFTWARE_DRIVER swrast_dri.so
            PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(EXISTS "${pinpanel_asan_runtime}" AND PINPANEL_MESA_SOFTWARE_DRIVER)
    set(PINPANEL_SANITIZER_PRELOAD "${pinpanel_asan_runtime} ${PINPANEL_MESA_SOFTWARE_DRIVER}")
  endif()
endif()
