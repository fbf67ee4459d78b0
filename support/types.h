// Small value types shared across the runtime: points and rectangles.
#pragma once

struct ofPoint {
  float x = 0, y = 0, z = 0;

  ofPoint() = default;
  ofPoint(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  ofPoint(const ofPoint&) = default;
  ofPoint& operator=(const ofPoint&) = default;
  virtual ~ofPoint() = default;

  ofPoint operator+(const ofPoint& p) const { return {x + p.x, y + p.y, z + p.z}; }
  ofPoint operator-(const ofPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }
  ofPoint operator*(float f) const { return {x * f, y * f, z * f}; }
  // Dividing by zero leaves the point unchanged.
  ofPoint operator/(float f) const { return f == 0 ? *this : ofPoint(x / f, y / f, z / f); }
};

struct ofRectangle {
  float x = 0, y = 0, width = 0, height = 0;
};
