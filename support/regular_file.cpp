// Opening data files for reading only when they are regular files.
//
// The name is checked before opening, so nothing that is not a regular file is ever opened,
// and the opened descriptor is checked again, so a file swapped in between is still refused.
#include "support/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ofIsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int ofOpenRegularFile(const std::string& path) {
  if (!ofIsRegularFile(path)) return -1;
  // Non-blocking so that a FIFO put in place after the check does not hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never wait anyway; clear the flag for the libraries' sake.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
