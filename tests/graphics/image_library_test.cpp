// Image library lifetime: the library's own initialise and de-initialise entry points are
// wrapped here, so the tests count the real calls the images and the shutdown make.
#include "graphics/image_library.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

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

// The decoders that cannot be trusted with hostile files are off after every start; the
// common ones stay on.
TEST_F(ImageLibraryTest, EveryStartTurnsTheUntrustedDecodersOff) {
  for (int start = 0; start < 2; ++start) {
    ofStartImageLibrary();
    for (FREE_IMAGE_FORMAT off :
         {FIF_XPM, FIF_PSD, FIF_ICO, FIF_TARGA, FIF_HDR, FIF_RAS, FIF_PCX, FIF_PPM, FIF_IFF, FIF_SGI})
      EXPECT_EQ(FreeImage_IsPluginEnabled(off), FALSE) << FreeImage_GetFormatFromFIF(off);
    for (FREE_IMAGE_FORMAT on : {FIF_PNG, FIF_JPEG, FIF_BMP, FIF_GIF, FIF_TIFF})
      EXPECT_EQ(FreeImage_IsPluginEnabled(on), TRUE) << FreeImage_GetFormatFromFIF(on);
    ofShutdownImageLibrary();
  }
}

}  // namespace
