// One OpenGL texture object: storage, upload, copy from the frame buffer, drawing as a quad.
//
// Rectangle textures (exact size, coordinates in texels) are used when the driver offers
// GL_ARB_texture_rectangle and the preference is on; otherwise power-of-two 2D textures hold
// the data in their top-left part. Textures cannot be copied: copying only logs a warning.
// All operations need the current OpenGL context.
#pragma once

#include <cstdint>

#include "graphics/base_draws.h"
#include "support/types.h"

// Description of a texture's storage, returned by value from getTextureData.
// The enum fields hold OpenGL enum values.
struct ofTextureInfo {
  bool hasStorage = false;
  uint32_t uploadFormat = 0;        // GL_LUMINANCE, GL_RGB or GL_RGBA of the data handed over
  int internalFormat = 0;           // as passed to allocate
  uint32_t bindTarget = 0x0DE1;     // GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE_ARB (0x84F5)
  uint32_t componentType = 0x1401;  // GL_UNSIGNED_BYTE or GL_FLOAT
  float maxS = 0;                   // texture coordinate of the data's right edge
  float maxT = 0;                   // texture coordinate of the data's bottom edge
  float storageWidth = 0;
  float storageHeight = 0;
  float dataWidth = 0;  // size of the data last allocated, uploaded or copied
  float dataHeight = 0;
  bool flipVertically = false;   // set by copyFromScreen: rows arrive bottom first
  unsigned int textureName = 0;  // 0 = none
};

class ofTexture : public ofBaseDraws {
 public:
  ofTexture() = default;
  // Textures are not copyable: both log a warning and copy nothing.
  ofTexture(const ofTexture& other);
  ofTexture& operator=(const ofTexture& other);
  ~ofTexture() override;

  // Allocates with the rectangle-texture preference in force now.
  void allocate(int width, int height, int internalFormat);
  void allocate(int width, int height, int internalFormat, bool preferRectangle);
  // allocate, with every effect but the storage itself, which is made when the texture is
  // first bound, drawn, filled or asked for its record: for an owner that may never use it.
  void allocateStorageLater(int width, int height, int internalFormat);

  // Copies width x height pixels into the top-left corner of the storage.
  void upload(const unsigned char* data, int width, int height, uint32_t format);
  void upload(const float* data, int width, int height, uint32_t format);

  // Copies a window rectangle (origin top-left) into the texture; drawn upright.
  void copyFromScreen(int x, int y, int width, int height);

  void release();
  void bind();
  void unbind();
  void setWrapModes(int wrapS, int wrapT);
  void setFilters(int minFilter, int magFilter);

  ofPoint texCoordAtPixel(float x, float y);
  ofPoint texCoordAtFraction(float fx, float fy);
  ofTextureInfo getTextureData();
  // Whether storage has been allocated; unlike getTextureData it logs nothing.
  bool isAllocated() const { return info_.hasStorage; }
  // Whether upload would take width x height pixels; asks nothing of GL.
  bool canHold(int width, int height) const {
    return info_.hasStorage && width <= info_.storageWidth && height <= info_.storageHeight;
  }

  void drawAt(float x, float y, float width, float height) override;
  void drawAt(float x, float y) override;
  float height() override;
  float width() override;
  void setAnchorFraction(float fx, float fy) override;
  void setAnchorOffset(float x, float y) override;
  void clearAnchor() override;

 private:
  // The image puts a grab's upload off, and may release the texture before making it: it
  // then records the upload all the same.
  friend class ofImage;

  void uploadData(const void* data, int width, int height, uint32_t format);
  // What upload records of width x height pixels of the format (sizes, coordinates, no
  // flip), with no pixels handed over and no GL call; false, with the error logged, when
  // they do not fit the storage.
  bool acceptUpload(int width, int height, uint32_t format);
  void allocateWithStorage(int width, int height, int internalFormat, bool preferRectangle,
                           bool storageNow);
  // Makes storage put off by allocateStorageLater; the texture is left bound.
  void makeOwedStorage();
  // The name bound now on this texture's target (the active unit).
  unsigned boundName() const;
  // Records the size and format of the data now in the texture and its texture-coordinate range.
  void setDataSize(int width, int height, uint32_t format);

  ofTextureInfo info_;
  ofPoint anchor_;
  bool anchorIsFraction_ = false;  // anchor_ holds fractions of the drawn size
  bool storageOwed_ = false;       // allocated with its storage put off
};

// Process-wide preferences, both on at start.
void ofEnableRectangleTextures();
void ofDisableRectangleTextures();
bool ofUsingRectangleTextures();
// Largest width and height allocate can hold under the current preference, from the
// driver; 0 when that cannot be asked (no current OpenGL context).
int ofTextureSizeLimit();
// Pulls the coordinates of GL_TEXTURE_2D textures in by one texel at each edge when drawing.
void ofEnableTexelInset();
void ofDisableTexelInset();
