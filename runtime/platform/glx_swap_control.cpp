// Swap-interval control on GLX through the EXT, MESA or SGI swap-control entry points.
//
// The extension loader reports all three under Xvfb although the server supports none; there
// querying the EXT interval crashes inside the driver and calling the SGI entry point raises
// a fatal X error. So the choice is made from glXQueryExtensionsString for the display and
// screen of the current context, and the interval is only ever set, never queried.
#include "runtime/platform/swap_control.h"

#include <GL/glew.h>
#include <GL/glxew.h>

#include <cstring>

namespace {

enum class SwapExtension { Missing, Ext, Mesa, Sgi };

// Preferred first: EXT names the drawable explicitly; SGI cannot express interval 0.
struct SwapExtensionName {
  SwapExtension kind;
  const char* name;
};
constexpr SwapExtensionName kSwapExtensions[] = {
    {SwapExtension::Ext, "GLX_EXT_swap_control"},
    {SwapExtension::Mesa, "GLX_MESA_swap_control"},
    {SwapExtension::Sgi, "GLX_SGI_swap_control"},
};

// The first offered extension whose entry point the loader also resolved.
SwapExtension offeredExtension(const char* list) {
  for (const SwapExtensionName& ext : kSwapExtensions) {
    if (!ofExtensionListHas(list, ext.name)) continue;
    switch (ext.kind) {
      case SwapExtension::Ext:
        if (glXSwapIntervalEXT) return ext.kind;
        break;
      case SwapExtension::Mesa:
        if (glXSwapIntervalMESA) return ext.kind;
        break;
      case SwapExtension::Sgi:
        if (glXSwapIntervalSGI) return ext.kind;
        break;
      case SwapExtension::Missing:
        break;
    }
  }
  return SwapExtension::Missing;
}

}  // namespace

bool ofExtensionListHas(const char* list, const char* name) {
  if (!list || !name || !*name) return false;
  const size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

bool ofPlatformSetSwapInterval(int interval) {
  // glXGetCurrentDisplay is a loader pointer: null until the loader has been initialised.
  if (!glXGetCurrentDisplay) return false;
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return false;

  const char* list = glXQueryExtensionsString(display, DefaultScreen(display));
  switch (offeredExtension(list)) {
    case SwapExtension::Ext:
      glXSwapIntervalEXT(display, drawable, interval);
      return true;
    case SwapExtension::Mesa:
      return glXSwapIntervalMESA(static_cast<unsigned>(interval)) == 0;
    case SwapExtension::Sgi:
      // SGI treats 0 as an invalid value: sync can be switched on, not off.
      if (interval <= 0) return false;
      return glXSwapIntervalSGI(interval) == 0;
    case SwapExtension::Missing:
      break;
  }
  return false;
}
