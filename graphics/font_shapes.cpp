// Text as shapes: a font's character outlines (kept when it was loaded with makeContours)
// read back as points or drawn through the shape operations, filled or outlined under the
// current style like any other geometry.
#include <GL/gl.h>

#include "graphics/shapes.h"
#include "graphics/truetype_font.h"
#include "support/log.h"

namespace {

constexpr int kFirstSlotCode = 33;  // slot i holds character code i + 33
constexpr unsigned char kNewline = '\n';
constexpr unsigned char kSpace = ' ';

constexpr const char* kNoContoursMessage =
    "Error : contours not created for this font - call loadFont with makeContours set to true";
constexpr const char* kNoContoursForPointsMessage =
    "getCharacterAsPoints: contours not created,  call loadFont with makeContours set to true";

void logNotAllocated(int line) {
  ofLogMessage(LOG_LEVEL_ERROR, "Error : font not allocated -- line %d in %s", line, __FILE__);
}

// Logs why a font cannot be drawn as shapes (line: the caller's); true when it can.
bool readyForShapes(bool loaded, bool withContours, int line) {
  if (!loaded) {
    logNotAllocated(line);
    return false;
  }
  if (!withContours) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kNoContoursMessage);
    return false;
  }
  return true;
}

}  // namespace

ofCharacterOutline ofTrueTypeFont::getCharacterAsPoints(int code) {
  if (!makeContours_) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kNoContoursForPointsMessage);
    return ofCharacterOutline();
  }
  const int slot = code - kFirstSlotCode;
  if (glyphContours_.empty() || code < kFirstSlotCode || slot >= int(glyphContours_.size())) {
    return ofCharacterOutline();
  }
  return glyphContours_[slot];
}

void ofTrueTypeFont::drawGlyphAsShape(int slot, float x, float y) {
  if (!readyForShapes(loaded_, makeContours_, __LINE__)) return;
  if (slot < 0 || slot >= characterCount_ || slot >= int(glyphContours_.size())) return;

  const ofCharacterOutline& outline = glyphContours_[slot];
  ofShapeBegin();
  for (size_t k = 0; k < outline.contours.size(); ++k) {
    if (k > 0) ofShapeNextContour(true);
    for (const ofPoint& p : outline.contours[k]) ofShapeVertex(p.x + x, p.y + y);
  }
  ofShapeEnd(true);
}

void ofTrueTypeFont::drawTextAsShapes(std::string text, float x, float y) {
  if (!readyForShapes(loaded_, makeContours_, __LINE__)) return;

  glPushMatrix();
  glTranslatef(x, y, 0);
  float penX = 0;
  float penY = 0;
  for (char byte : text) {
    const unsigned char c = static_cast<unsigned char>(byte);
    const int slot = int(c) - kFirstSlotCode;
    if (c == kNewline) {
      penX = 0;
      penY += lineAdvance_;
    } else if (c == kSpace) {
      penX += float(glyphs_[spaceWidthSlot].bitmapWidth);
    } else if (slot >= 0 && slot < characterCount_) {
      drawGlyphAsShape(slot, penX, penY);
      penX += float(glyphs_[slot].advance);
    }
  }
  glPopMatrix();
}
