// The runtime's window forwarders for fuzz targets, which run without a window: no current
// window, size 0 x 0. Linked instead of the runner, which would bring the whole loop along.
#include "runtime/app_runner.h"

ofAppBaseWindow* ofCurrentWindow = nullptr;
int ofWindowWidth() { return 0; }
int ofWindowHeight() { return 0; }
