// Image library lifetime: the library's own initialise and de-initialise entry points are
// wrapped here, so the tests count the real calls the images and the shutdown make.
#include "graphics/image_library.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "graphics/image.h"

namespace {
struct LibraryCalls {
  int initialise = 0;
  int deInitialise = 0;
  BOOL lastLocalPluginsOnly = -1;  // argument of the last initialisation
};
LibraryCalls calls;

template <typename Fn>
Fn nextDefinition(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

// These definitions take the place of the library's for the whole test program and pass
// every call on to the library.
void FreeImage_Initialise(BOOL loadLocalPluginsOnly) {
  ++calls.initialise;
  calls.lastLocalPluginsOnly = loadLocalPluginsOnly;
  static auto real = nextDefinition<void (*)(BOOL)>("FreeImage_Initialise");
  real(loadLocalPluginsOnly);
}

void FreeImage_DeInitialise() {
  ++calls.deInitialise;
  static auto real = nextDefinition<void (*)()>("FreeImage_DeInitialise");
  real();
}

namespace {

// Every test starts and ends with the library shut down.
class ImageLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(ofImageLibraryStarted()); }
  void TearDown() override { ofShutdownImageLibrary(); }
};

TEST_F(ImageLibraryTest, ShutdownWithoutAnyImageMakesNoCall) {
  const LibraryCalls before = calls;
  ofShutdownImageLibrary();
  EXPECT_EQ(calls.initialise, before.initialise);
  EXPECT_EQ(calls.deInitialise, before.deInitialise);
}

TEST_F(ImageLibraryTest, ImagesInitialiseOnceAndShutdownDeInitialisesOnce) {
  const LibraryCalls before = calls;
  {
    ofImage first;
    ofImage second;
    ofImage copy(first);
    EXPECT_TRUE(ofImageLibraryStarted());
  }
  EXPECT_EQ(calls.initialise, before.initialise + 1);
  EXPECT_EQ(calls.lastLocalPluginsOnly, FALSE);  // external plug-ins allowed
  ofShutdownImageLibrary();
  ofShutdownImageLibrary();
  EXPECT_EQ(calls.deInitialise, before.deInitialise + 1);
  EXPECT_FALSE(ofImageLibraryStarted());
}

TEST_F(ImageLibraryTest, AnImageAfterShutdownStartsTheLibraryAgain) {
  { ofImage first; }
  ofShutdownImageLibrary();
  const LibraryCalls before = calls;
  ofImage later;
  EXPECT_EQ(calls.initialise, before.initialise + 1);
  EXPECT_TRUE(ofImageLibraryStarted());
}

// Only the decoders that survived fuzzing are on after every start; every other format is
// off, plugins found at start-up included.
TEST_F(ImageLibraryTest, EveryStartLeavesOnlyTheTrustedDecodersOn) {
  const FREE_IMAGE_FORMAT trusted[] = {FIF_PNG, FIF_JPEG, FIF_BMP, FIF_GIF, FIF_TIFF, FIF_WEBP, FIF_PFM};
  for (int start = 0; start < 2; ++start) {
    ofStartImageLibrary();
    ASSERT_GT(FreeImage_GetFIFCount(), FIF_JXR);
    for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
      const auto format = FREE_IMAGE_FORMAT(i);
      const bool on = std::find(std::begin(trusted), std::end(trusted), format) != std::end(trusted);
      EXPECT_EQ(FreeImage_IsPluginEnabled(format), on ? TRUE : FALSE) << FreeImage_GetFormatFromFIF(format);
    }
    ofShutdownImageLibrary();
  }
}

}  // namespace
