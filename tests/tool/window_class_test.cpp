// The pin panel's window as the desktop sees it: the class "pinpanel" / "Pinpanel" (WM_CLASS)
// and an empty title.
#include <gtest/gtest.h>
#include <sys/wait.h>
// After gtest: the X headers define macros such as None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/tool/tool_process.h"
#include "tests/tool/x_client.h"

namespace {

using tooltest::ToolProcess;
using tooltest::XClient;

constexpr int kStartTimeoutMs = 20000;

struct WindowNames {
  std::string instance, className, title;
  bool found = false;
};

// Names of the one mapped 800 x 600 child of the root window (the test's own X server).
WindowNames toolWindowNames() {
  WindowNames names;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return names;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  for (unsigned i = 0; i < count && !names.found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable ||
        a.width != 800 || a.height != 600)
      continue;
    names.found = true;
    XClassHint hint{};
    if (XGetClassHint(display, children[i], &hint)) {
      names.instance = hint.res_name ? hint.res_name : "";
      names.className = hint.res_class ? hint.res_class : "";
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    char* title = nullptr;
    if (XFetchName(display, children[i], &title) && title) {
      names.title = title;
      XFree(title);
    }
  }
  if (children) XFree(children);
  XCloseDisplay(display);
  return names;
}

TEST(PinPanelToolWindow, HasTheClassPinpanelAndAnEmptyTitle) {
  ToolProcess::Options o{PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, std::nullopt};
  if (*PINPANEL_TOOL_PRELOAD)
    o.environment.push_back(std::string("LD_PRELOAD=") + PINPANEL_TOOL_PRELOAD);
  ToolProcess tool(o);
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.waitForWindow(800, 600, kStartTimeoutMs)) << tool.errorOutput();

  // The class is set just after the toolkit creates (and lists) the window: wait for it.
  WindowNames names = toolWindowNames();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (names.instance.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    names = toolWindowNames();
  }
  ASSERT_TRUE(names.found);
  EXPECT_EQ(names.instance, "pinpanel");
  EXPECT_EQ(names.className, "Pinpanel");
  EXPECT_EQ(names.title, "");

  x.requestClose();
  int status = -1;
  ASSERT_TRUE(tool.waitForExit(10000, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool.errorOutput();
}

}  // namespace
