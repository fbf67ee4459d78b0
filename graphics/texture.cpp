// One OpenGL texture object: storage, upload, copy from the frame buffer, drawing as a quad.
#include "graphics/texture.h"

#include <epoxy/gl.h>

#include <utility>

#include "graphics/style.h"
#include "support/log.h"
#include "support/math.h"
#include "support/window_size.h"

// ---- Constants ------------------------------------------------------------------------

namespace {

// Shared by upload and copyFromScreen, which apply the same size test.
constexpr const char* kTooBigMessage = "image data too big for allocated texture. not uploading...";
constexpr const char* kNotAllocatedMessage = "getTextureData() - texture has not been allocated";
constexpr const char* kCopyMessage =
    "overloaded ofTexture copy constructor to do nothing. please use FBO or other means to copy "
    "textures";
constexpr const char* kAssignMessage =
    "overloaded ofTexture = operator to do nothing. please use FBO or other means to copy "
    "textures";

// Internal formats whose data are floats, and the upload format each implies.
struct FloatFormat {
  int internalFormat;
  GLenum uploadFormat;
};
// An internal format that is not listed here gets the byte defaults of StorageFormat.
constexpr FloatFormat kFloatFormats[] = {
    {GL_RGBA32F_ARB, GL_RGBA},
    {GL_RGB32F_ARB, GL_RGB},
    {GL_LUMINANCE32F_ARB, GL_LUMINANCE},
};

// ---- Module state ---------------------------------------------------------------------

struct TextureState {
  // Read when a texture is allocated. Changing it later leaves existing textures with the target
  // they have.
  bool preferRectangle = true;
  // Read at each draw, so a change also affects textures that already exist.
  bool texelInset = true;
};
TextureState textureState;

// ---- Internal helpers -----------------------------------------------------------------

// The pixel format and component type allocation gives storage of an internal format.
struct StorageFormat {
  // Storage is made with a null pixel pointer, so this format describes no actual pixels at that
  // point. An upload replaces it with the caller's format.
  GLenum uploadFormat = GL_LUMINANCE;
  // Uploads reuse the component type chosen at allocation, since setDataSize replaces just the
  // format. The pixels handed to upload must therefore have the type that the internal format
  // implies here.
  GLenum componentType = GL_UNSIGNED_BYTE;
};
StorageFormat storageFormatOf(int internalFormat) {
  StorageFormat format;
  for (const FloatFormat& f : kFloatFormats) {
    if (f.internalFormat == internalFormat) format = {f.uploadFormat, GL_FLOAT};
  }
  return format;
}

// Asked of the context current at the call; without one the answer is false.
bool rectangleTexturesAvailable() { return epoxy_has_gl_extension("GL_ARB_texture_rectangle"); }

}  // namespace

// ---- Module flags ---------------------------------------------------------------------

void ofEnableRectangleTextures() { textureState.preferRectangle = true; }
void ofDisableRectangleTextures() { textureState.preferRectangle = false; }
bool ofUsingRectangleTextures() { return textureState.preferRectangle; }

int ofTextureSizeLimit() {
  // Without a current context the query is not answered and the value stays 0.
  GLint size = 0;
  // The same test as in allocateWithStorage, so the limit matches the kind of texture the next
  // allocation would create.
  if (textureState.preferRectangle && rectangleTexturesAvailable())
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &size);
  else
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size > 0 ? int(size) : 0;
}
void ofEnableTexelInset() { textureState.texelInset = true; }
void ofDisableTexelInset() { textureState.texelInset = false; }

// ---- Lifetime -------------------------------------------------------------------------

ofTexture::ofTexture(const ofTexture& /*other*/) : ofBaseDraws() {
  // The new object keeps its default members, with texture name 0. No two objects own one GL name,
  // so none is deleted twice.
  ofLogMessage(LOG_LEVEL_WARNING, "%s", kCopyMessage);
}

ofTexture& ofTexture::operator=(const ofTexture& /*other*/) {
  // The target keeps its own texture and record, and nothing is released.
  ofLogMessage(LOG_LEVEL_WARNING, "%s", kAssignMessage);
  return *this;
}

// Needs the GL context if a texture is still held. With name 0 no GL call is made.
ofTexture::~ofTexture() { release(); }

void ofTexture::release() {
  // Clears the debt first, so that a later bind does not try to make storage for a deleted name.
  storageOwed_ = false;
  if (info_.textureName != 0) {
    GLuint name = info_.textureName;
    glDeleteTextures(1, &name);
  }
  // Sizes, target and formats stay in the record; a second call finds name 0 and deletes nothing.
  info_.textureName = 0;
  info_.hasStorage = false;
}

// ---- Storage --------------------------------------------------------------------------

void ofTexture::allocate(int width, int height, int internalFormat) {
  allocate(width, height, internalFormat, textureState.preferRectangle);
}

void ofTexture::allocate(int width, int height, int internalFormat, bool preferRectangle) {
  allocateWithStorage(width, height, internalFormat, preferRectangle, true);
}

void ofTexture::allocateStorageLater(int width, int height, int internalFormat) {
  allocateWithStorage(width, height, internalFormat, textureState.preferRectangle, false);
}

void ofTexture::allocateWithStorage(int width, int height, int internalFormat,
                                    bool preferRectangle, bool storageNow) {
  if (preferRectangle && rectangleTexturesAvailable()) {
    // Rectangle textures are addressed in texels, so a 640 x 480 texture has maxS = 640 and maxT =
    // 480.
    info_.storageWidth = float(width);
    info_.storageHeight = float(height);
    info_.maxS = float(width);
    info_.maxT = float(height);
    info_.bindTarget = GL_TEXTURE_RECTANGLE_ARB;
  } else {
    // 640 x 480 is stored as 1024 x 512. The coordinates span the whole storage until an upload or
    // copy narrows them to the data.
    info_.storageWidth = float(ofPowerOfTwoAtLeast(width));
    info_.storageHeight = float(ofPowerOfTwoAtLeast(height));
    info_.maxS = 1;
    info_.maxT = 1;
    info_.bindTarget = GL_TEXTURE_2D;
  }

  info_.internalFormat = internalFormat;
  const StorageFormat format = storageFormatOf(internalFormat);
  info_.uploadFormat = format.uploadFormat;
  info_.componentType = format.componentType;

  // Deletes the previous texture. It may run after the sizes are filled in because release resets
  // just the name and the storage flags; hasStorage is set again at the end.
  release();
  GLuint name = 0;
  glGenTextures(1, &name);
  info_.textureName = name;
  glEnable(info_.bindTarget);
  glBindTexture(info_.bindTarget, info_.textureName);
  // Set even when the storage is wanted now, because makeOwedStorage returns at once when nothing
  // is owed.
  storageOwed_ = true;
  if (storageNow) makeOwedStorage();
  glTexParameterf(info_.bindTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Just level 0 is ever specified. The default minifying filter of a 2D texture expects mipmaps,
  // and without them the texture would be incomplete and not be sampled.
  glTexParameterf(info_.bindTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameterf(info_.bindTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameterf(info_.bindTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(info_.bindTarget);

  info_.dataWidth = float(width);
  info_.dataHeight = float(height);
  info_.flipVertically = false;
  // True even while the storage is still owed. This holds because the methods that use the
  // texture's contents or hand out its name call makeOwedStorage first.
  info_.hasStorage = true;
}

// The storage as allocate makes it: the driver fills it (a fresh texture of the window's
// size is megabytes of zeros), which a texture never used need not wait for.
void ofTexture::makeOwedStorage() {
  if (!storageOwed_) return;
  storageOwed_ = false;
  // As at allocation, whatever has been recorded since.
  const StorageFormat format = storageFormatOf(info_.internalFormat);
  // glTexImage2D works on the bound texture. The binding is not put back, so a caller that cares
  // must save it, as getTextureData does.
  glBindTexture(info_.bindTarget, info_.textureName);
  glTexImage2D(info_.bindTarget, 0, info_.internalFormat, GLsizei(info_.storageWidth),
               GLsizei(info_.storageHeight), 0, format.uploadFormat, format.componentType, nullptr);
}

void ofTexture::upload(const unsigned char* data, int width, int height, uint32_t format) {
  uploadData(data, width, height, format);
}

void ofTexture::upload(const float* data, int width, int height, uint32_t format) {
  uploadData(data, width, height, format);
}

void ofTexture::setDataSize(int width, int height, uint32_t format) {
  info_.dataWidth = float(width);
  info_.dataHeight = float(height);
  info_.uploadFormat = format;
  if (info_.bindTarget == GL_TEXTURE_RECTANGLE_ARB) {
    info_.maxS = float(width);
    info_.maxT = float(height);
  } else {
    // With 640 x 480 pixels in 1024 x 512 storage, maxS is 0.625 and maxT is 0.9375, so drawing
    // leaves out the unused part.
    info_.maxS = width / info_.storageWidth;
    info_.maxT = height / info_.storageHeight;
  }
}

bool ofTexture::acceptUpload(int width, int height, uint32_t format) {
  // A texture never allocated has storage size 0, so any positive size is refused here. The sizes
  // survive release, so an upload can still be recorded after it.
  if (width > info_.storageWidth || height > info_.storageHeight) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kTooBigMessage);
    return false;
  }
  setDataSize(width, height, format);
  // Uploaded rows come top first, so the flag from an earlier copyFromScreen must not linger.
  info_.flipVertically = false;
  return true;
}

void ofTexture::uploadData(const void* data, int width, int height, uint32_t format) {
  // A refused upload leaves the record and the texture as they were.
  if (!acceptUpload(width, height, format)) return;

  // Rows are tightly packed whatever their length.
  GLint savedAlignment = 4;
  // An RGB row of 3 byte pixels is 9 bytes long; under the usual alignment of 4, GL would step 12
  // bytes and skew the image. The setting belongs to the whole context, so it is saved here and
  // put back at the end.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glEnable(info_.bindTarget);
  // glTexSubImage2D can write only into existing storage, so this must come first.
  makeOwedStorage();
  glBindTexture(info_.bindTarget, info_.textureName);
  glTexSubImage2D(info_.bindTarget, 0, 0, 0, width, height, info_.uploadFormat, info_.componentType,
                  data);
  glDisable(info_.bindTarget);
  glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
}

void ofTexture::copyFromScreen(int x, int y, int width, int height) {
  // GL counts window rows from the bottom. In a window 600 high, a rectangle at y = 100 with
  // height 50 starts at GL row 450.
  int glY = ofQueryWindowHeight() - y - height;
  // Set before the size check: a rejected copy still leaves the flag set.
  info_.flipVertically = true;
  if (width > info_.storageWidth || height > info_.storageHeight) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kTooBigMessage);
    return;
  }
  // Leaves flipVertically alone, so the flag set above reaches drawAt.
  setDataSize(width, height, GL_RGB);
  glEnable(info_.bindTarget);
  makeOwedStorage();
  glBindTexture(info_.bindTarget, info_.textureName);
  glCopyTexSubImage2D(info_.bindTarget, 0, 0, 0, x, glY, width, height);
  glDisable(info_.bindTarget);
}

// ---- Parameters and queries -----------------------------------------------------------

void ofTexture::bind() {
  // The target stays enabled until unbind, so the two calls belong together.
  glEnable(info_.bindTarget);
  makeOwedStorage();
  glBindTexture(info_.bindTarget, info_.textureName);
}

// Turns texturing off for the target; the name itself stays bound.
void ofTexture::unbind() { glDisable(info_.bindTarget); }

void ofTexture::setWrapModes(int wrapS, int wrapT) {
  // Wrap modes are stored in the texture object, so it must be bound to receive them, and they
  // persist after unbind.
  bind();
  glTexParameterf(info_.bindTarget, GL_TEXTURE_WRAP_S, float(wrapS));
  glTexParameterf(info_.bindTarget, GL_TEXTURE_WRAP_T, float(wrapT));
  unbind();
}

void ofTexture::setFilters(int minFilter, int magFilter) {
  bind();
  glTexParameteri(info_.bindTarget, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(info_.bindTarget, GL_TEXTURE_MIN_FILTER, minFilter);
  unbind();
}

ofPoint ofTexture::texCoordAtPixel(float x, float y) {
  if (!info_.hasStorage) return ofPoint();
  if (info_.bindTarget == GL_TEXTURE_RECTANGLE_ARB) return ofPoint(x, y);
  // Pixel 320 of 640 in storage 1024 wide gives 320 / 640 * 0.625 = 0.3125, which is 320 / 1024.
  return ofPoint(x / info_.dataWidth * info_.maxS, y / info_.dataHeight * info_.maxT);
}

ofPoint ofTexture::texCoordAtFraction(float fx, float fy) {
  if (!info_.hasStorage) return ofPoint();
  if (info_.bindTarget == GL_TEXTURE_RECTANGLE_ARB)
    return ofPoint(fx * info_.dataWidth, fy * info_.dataHeight);
  return ofPoint(fx * info_.maxS, fy * info_.maxT);
}

ofTextureInfo ofTexture::getTextureData() {
  // Logs but still returns the record, whose texture name is then 0.
  if (!info_.hasStorage) ofLogMessage(LOG_LEVEL_ERROR, "%s", kNotAllocatedMessage);
  // The name may be used with GL from here on: the storage is made, the binding kept.
  if (storageOwed_) {
    // Making the storage binds this texture, and a plain query should not change what the caller
    // has bound.
    const GLuint bound = boundName();
    makeOwedStorage();
    glBindTexture(info_.bindTarget, bound);
  }
  return info_;
}

unsigned ofTexture::boundName() const {
  GLint bound = 0;
  // Each target has its own binding point, so the query must match the target.
  glGetIntegerv(info_.bindTarget == GL_TEXTURE_RECTANGLE_ARB ? GL_TEXTURE_BINDING_RECTANGLE_ARB
                                                             : GL_TEXTURE_BINDING_2D,
                &bound);
  return unsigned(bound);
}

// ---- Drawing --------------------------------------------------------------------------

void ofTexture::drawAt(float x, float y, float w, float h) {
  glEnable(info_.bindTarget);
  makeOwedStorage();
  glBindTexture(info_.bindTarget, info_.textureName);

  // Corners are relative to (x, y), which the translation below makes the origin. For w = 100 they
  // run from 0 to 100, or from -50 to 50 with the center origin.
  float left = 0, top = 0, right = w, bottom = h;
  if (ofRectOrigin() == RECT_ORIGIN_CENTER) {
    left = -w / 2;
    top = -h / 2;
    right = w / 2;
    bottom = h / 2;
  }
  // Swaps the vertices and not the texture coordinates, so the first stored row lands at the
  // bottom. The anchor is then subtracted from both edges alike and works the same either way.
  if (info_.flipVertically) std::swap(top, bottom);

  // A fraction of 0.5 at w = 200 shifts by 100 and follows the drawn size; an offset is used as it
  // is.
  float ax = anchorIsFraction_ ? anchor_.x * w : anchor_.x;
  float ay = anchorIsFraction_ ? anchor_.y * h : anchor_.y;
  left -= ax;
  right -= ax;
  top -= ay;
  bottom -= ay;

  float insetS = 0, insetT = 0;
  // A texture without storage has no texel size to inset by.
  if (info_.bindTarget == GL_TEXTURE_2D && textureState.texelInset && info_.hasStorage) {
    // Linear filtering at the data's edge would blend in texels from outside the data. For storage
    // 1024 wide and maxS 0.625, s runs from 1/1024 to 639/1024.
    insetS = 1.0f / info_.storageWidth;
    insetT = 1.0f / info_.storageHeight;
  }
  float s0 = insetS, t0 = insetT;
  float s1 = info_.maxS - insetS, t1 = info_.maxT - insetT;

  glPushMatrix();
  glTranslatef(x, y, 0);
  // Both arrays go top-left, top-right, bottom-right, bottom-left. They must keep the same order,
  // which the fan splits into two triangles.
  const GLfloat texCoords[] = {s0, t0, s1, t0, s1, t1, s0, t1};
  const GLfloat vertices[] = {left, top, right, top, right, bottom, left, bottom};
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  // The coordinate pointer refers to a local array, so later draws must not read through it.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glPopMatrix();
  glDisable(info_.bindTarget);
}

// Uses the data size, not the storage size: 640 x 480 pixels in 1024 x 512 storage are drawn 640 x
// 480.
void ofTexture::drawAt(float x, float y) { drawAt(x, y, info_.dataWidth, info_.dataHeight); }

float ofTexture::height() { return info_.dataHeight; }
float ofTexture::width() { return info_.dataWidth; }

void ofTexture::setAnchorFraction(float fx, float fy) {
  anchor_.x = fx;
  anchor_.y = fy;
  // Both kinds of anchor share anchor_, so the latest call replaces the earlier one, and this flag
  // tells drawAt how to read it.
  anchorIsFraction_ = true;
}

void ofTexture::setAnchorOffset(float x, float y) {
  anchor_.x = x;
  anchor_.y = y;
  anchorIsFraction_ = false;
}

void ofTexture::clearAnchor() {
  anchor_ = ofPoint();
  anchorIsFraction_ = false;
}
