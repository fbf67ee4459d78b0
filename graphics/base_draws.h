// Interface of everything that can be drawn at a position and size (textures, images).
#pragma once

class ofBaseDraws {
 public:
  virtual ~ofBaseDraws() = default;

  virtual void drawAt(float x, float y, float width, float height) = 0;
  virtual void drawAt(float x, float y) = 0;
  virtual float height() = 0;
  virtual float width() = 0;

  // Anchor point subtracted from the drawing position; drawables without one ignore these.
  virtual void setAnchorFraction(float /*fx*/, float /*fy*/) {}
  virtual void setAnchorOffset(float /*x*/, float /*y*/) {}
  virtual void clearAnchor() {}
};
