// Which serial backend ofSerial talks to: the system's, or one a test installed.
#include "board/platform/serial_platform.h"

namespace serial_platform {

namespace {

struct BackendState {
  Backend* installed = nullptr;
};
BackendState backendState;

}  // namespace

Backend& serialBackend() {
  return backendState.installed != nullptr ? *backendState.installed : systemSerialBackend();
}

void setSerialBackend(Backend* backend) { backendState.installed = backend; }

}  // namespace serial_platform
