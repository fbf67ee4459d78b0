// Test helper: pins the loaded OpenGL driver in memory.
#include "tests/common/gl_driver_pin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace testsupport {

namespace {
// Names of the driver objects Mesa loads for a context.
constexpr const char* kDriverNameParts[] = {"_dri.so", "libgallium"};

int pinIfDriver(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (!name || !*name) return 0;
  for (const char* part : kDriverNameParts) {
    if (std::strstr(name, part)) {
      // Already loaded: this only adds the no-delete flag.
      dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
      break;
    }
  }
  return 0;
}
}  // namespace

void pinGlDriver() { dl_iterate_phdr(pinIfDriver, nullptr); }

}  // namespace testsupport
