// The one picture read ahead: a worker thread decodes it while the program does other work,
// and the next load of the same file takes the pixels over when the file is still the one
// that was read (same device, inode, size and time stamps, and times clearly older than the
// read-ahead's start). A file that was read and refused is refused again without a second
// read.
//
// One lock guards the read-ahead, so that threads which start, wait for or take it take
// turns (two joining one worker would hang); the worker itself never takes the lock.
#include "graphics/image_prefetch.h"

#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "graphics/image_library.h"
#include "support/paths.h"

namespace imaging {

namespace {

// ---- Types ----------------------------------------------------------------------------

// What the worker thread reads; others look at it only once the worker is joined.
struct PrefetchResult {
  bool read = false;
  ofPixelStore pixels;
  FileIdentity identity;  // known once the worker has the file open
};

// ---- Module state ---------------------------------------------------------------------

// The destructor waits for the worker, so that a program ending before the exit sequence
// (no display to open) does not end with it running.
struct ImagePrefetch {
  std::mutex lock;
  std::string path;  // data path of the picture; empty when none is read ahead
  timespec started{};  // real time when the read-ahead began
  std::thread worker;
  std::unique_ptr<PrefetchResult> result;

  ~ImagePrefetch() {
    std::lock_guard<std::mutex> hold(lock);
    finish();
  }
  // Waits for the worker; the picture stays. Called with the lock held.
  void wait() {
    if (worker.joinable()) worker.join();
  }
  // Waits for the worker and forgets the picture. Called with the lock held.
  void finish() {
    wait();
    path.clear();
    result.reset();
  }
};
ImagePrefetch imagePrefetch;

// ---- Internal helpers -----------------------------------------------------------------

// The worker's body: a failure to allocate is a failed read, not the end of the process.
void readAhead(PrefetchResult* result, const std::string& path) {
  try {
    result->read = readPicture(path, 0, result->pixels, &result->identity);
  } catch (const std::bad_alloc&) {
    result->read = false;
  }
}

}  // namespace

// ---- Between the image and the read-ahead ---------------------------------------------

Prefetched takePrefetched(const std::string& path, int textureLimit, ofPixelStore& store) {
  std::lock_guard<std::mutex> hold(imagePrefetch.lock);
  if (imagePrefetch.path.empty() || imagePrefetch.path != path) return Prefetched::None;
  imagePrefetch.wait();
  std::unique_ptr<PrefetchResult> result = std::move(imagePrefetch.result);
  const timespec started = imagePrefetch.started;
  imagePrefetch.finish();
  if (!result || !result->identity.known) return Prefetched::None;  // never opened it
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) return Prefetched::None;
  if (!unchangedSince(result->identity, identityOf(now), started)) return Prefetched::None;
  if (!result->read) return Prefetched::Refused;
  // The worker read without a texture limit; the load may have one.
  const DeclaredSize size{uint64_t(result->pixels.width), uint64_t(result->pixels.height),
                          uint64_t(result->pixels.pixelBits)};
  if (!sizeAcceptable(size, textureLimit)) return Prefetched::Refused;
  store = std::move(result->pixels);
  return Prefetched::Taken;
}

}  // namespace imaging

// ---- Public operations ----------------------------------------------------------------

void ofPrefetchImage(const std::string& fileName) {
  using namespace imaging;
  std::lock_guard<std::mutex> hold(imagePrefetch.lock);
  imagePrefetch.finish();
  ofStartImageLibrary();  // before the worker starts, so that it finds the decoders set up
  imagePrefetch.path = ofDataPath(fileName);
  clock_gettime(CLOCK_REALTIME, &imagePrefetch.started);
  imagePrefetch.result.reset(new PrefetchResult);
  PrefetchResult* result = imagePrefetch.result.get();
  try {
    imagePrefetch.worker = std::thread(readAhead, result, imagePrefetch.path);
  } catch (const std::system_error&) {
    imagePrefetch.finish();  // no thread to spare: the load reads the file itself
  }
}

void ofWaitForImagePrefetch() {
  std::lock_guard<std::mutex> hold(imaging::imagePrefetch.lock);
  imaging::imagePrefetch.wait();
}

void ofFinishImagePrefetch() {
  std::lock_guard<std::mutex> hold(imaging::imagePrefetch.lock);
  imaging::imagePrefetch.finish();
}
