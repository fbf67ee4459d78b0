// Swap-interval control on GLX through the EXT, MESA or SGI swap-control entry points.
//
// Under Xvfb the server supports none of the three: there querying the EXT interval crashes
// inside the driver and calling the SGI entry point raises a fatal X error. The extension
// loader resolves entry points lazily, so a function pointer is never null and says nothing
// about support; calling one whose extension is missing ends the process. So the choice is
// made from glXQueryExtensionsString for the display and screen of the current context, and
// the interval is only ever set, never queried.
#include "runtime/platform/swap_control.h"

#include <epoxy/glx.h>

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

// The first swap-control extension the list offers.
SwapExtension offeredExtension(const char* list) {
  for (const SwapExtensionName& ext : kSwapExtensions)
    if (ofExtensionListHas(list, ext.name)) return ext.kind;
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
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return false;

  // The toolkit makes its window, and so the context, on the display's default screen.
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
