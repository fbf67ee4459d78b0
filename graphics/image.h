// Pictures held as tightly packed 8-bit pixels (gray, RGB or RGBA; red first, top row first)
// with a texture kept in step for drawing. Files are read and written through the image
// library; whatever it reads is brought to one of the three layouts.
// Operations that touch the texture need the current OpenGL context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/base_draws.h"
#include "graphics/texture.h"

enum ofImageKind {
  IMAGE_GRAY = 0,  // one channel
  IMAGE_RGB = 1,   // red, green, blue
  IMAGE_RGBA = 2,  // red, green, blue, alpha
  IMAGE_NONE = 3,  // no pixels
};

class ofBaseHasTexture {
 public:
  virtual ~ofBaseHasTexture() = default;
  virtual ofTexture& getTextureReference() = 0;
  virtual void enableTexture(bool on) = 0;
};

class ofBaseHasPixels {
 public:
  virtual ~ofBaseHasPixels() = default;
  virtual unsigned char* getPixelData() = 0;
};

class ofBaseImage : public ofBaseDraws, public ofBaseHasTexture, public ofBaseHasPixels {};

// The pixel buffer of an image: rows top first, each directly after the previous one.
struct ofPixelStore {
  std::unique_ptr<unsigned char[]> data;  // width x height x pixelBytes bytes
  int width = 0;
  int height = 0;
  int pixelBits = 0;               // 8, 24 or 32
  int pixelBytes = 0;              // pixelBits / 8
  uint32_t uploadFormat = 0x1909;  // GL_LUMINANCE, GL_RGB or GL_RGBA
  int kind = IMAGE_NONE;
  bool hasData = false;
};

// Starts reading the picture `fileName` (a data path) on a worker thread, so that it decodes
// while the program does other work, such as opening its window. The next ofImage::load of
// the same file takes the pixels over when the name still leads to the same, unchanged file
// (its time stamps clearly older than the read-ahead's start), and fails without reading the
// file again when that file could not be read; otherwise the load reads the file itself as
// always. Nothing is logged. One picture at a time: a second call forgets the first. These
// three may be called from any thread; calls take turns.
void ofPrefetchImage(const std::string& fileName);

// Waits until the picture being read ahead is read; it stays for the load.
void ofWaitForImagePrefetch();

// Waits for a picture still being read ahead and forgets it. The image library's shutdown
// calls it first.
void ofFinishImagePrefetch();

class ofImage : public ofBaseImage {
 public:
  // Starts the image library on first use.
  ofImage();
  ofImage(const ofImage& other);
  ofImage& operator=(const ofImage& other);
  ~ofImage() override;

  // Reads a file (relative names from the data folder); false, image unchanged, on failure.
  bool load(std::string fileName);
  // Writes in the format of an existing file of that name, else the one the name names.
  void save(std::string fileName);

  void allocate(int width, int height, int kind);
  // Frees pixels and texture and returns to the new-image state.
  void release();
  // Copies width x height pixels of the kind; sourceIsRgb false means blue comes first.
  void setFromPixels(const unsigned char* source, int width, int height, int kind,
                     bool sourceIsRgb = true);
  // Reads a window rectangle (origin top-left) into the pixels, top row first. The texture
  // receives them when it is next needed (drawing, getTextureReference, getPixelData,
  // enableTexture(false)) rather than at once, while the texture has not been handed out;
  // once getTextureReference has handed it out, every grab uploads at once. Pixels written
  // through a pointer taken before the grab, and not refreshed, would reach the texture
  // with the grab: take the pointer after it.
  void captureScreen(int x, int y, int width, int height);
  // Bicubic rescale.
  void resize(int width, int height);
  void changeType(int kind);
  // Uploads the pixels to the texture and copies the sizes into the image fields.
  void refreshTexture();

  void drawAt(float x, float y, float width, float height) override;
  void drawAt(float x, float y) override;
  float height() override;
  float width() override;
  void setAnchorFraction(float fx, float fy) override;
  void setAnchorOffset(float x, float y) override;
  void clearAnchor() override;

  ofTexture& getTextureReference() override;
  void enableTexture(bool on) override;
  // The pixels, writable: a grab not yet in the texture is uploaded first, so that what is
  // written through the pointer reaches the texture only by refreshTexture, as always.
  unsigned char* getPixelData() override;

  int kind() const { return imageKind_; }
  int bitsPerPixel() const { return imageBits_; }
  bool textureEnabled() const { return textureEnabled_; }
  // The pixels for reading.
  const ofPixelStore& pixelStore() const { return pixels_; }

 private:
  void clone(const ofImage& other);
  // Copies the store's size, bits and kind into the image fields.
  void recordSize();
  // refreshTexture, or, where the upload may wait (the texture on, allocated, large enough,
  // so that nothing is refused, and not handed out), only the sizes, the upload owed.
  void refreshTextureLater();
  // Makes an owed upload.
  void settleTexture();
  // settleTexture where no GL call was made before: the texture bound on the target, and
  // whether the target is enabled, are put back.
  void settleTextureKeepingGlState();
  // Forgets an owed upload, its record kept, before the texture is released.
  void dropOwedUpload();

  int imageWidth_ = 0;
  int imageHeight_ = 0;
  int imageBits_ = 0;
  int imageKind_ = IMAGE_NONE;
  ofPixelStore pixels_;
  bool textureEnabled_ = true;
  ofTexture texture_;
  // The texture is owed the pixels (of a grab): set only while the texture is on, and every
  // change of the pixels or the texture settles or supersedes it first, so that until the
  // upload the pixels are exactly what the texture is to receive.
  bool uploadOwed_ = false;
  bool textureHandedOut_ = false;  // getTextureReference has been called
};
