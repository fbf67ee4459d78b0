// Character outlines as polygons: curve sampling over a glyph's outline points, then
// vertex reduction and Douglas-Peucker simplification of every contour.
#include "graphics/glyph_outline.h"

#include <cstddef>
#include <utility>

// ---- Constants ------------------------------------------------------------------------

namespace {

constexpr int kConicSamples = 9;        // t = j / 8, both ends included
constexpr int kCubicSamples = 8;        // t = j / 7, both ends included
constexpr float kFixedPointScale = 64;  // 26.6 fixed point to pixels

// Point classes from the two low bits of a tag; the on-curve bit wins.
enum class PointClass { OnCurve, Conic, Cubic };

// ---- Internal helpers -----------------------------------------------------------------

PointClass classify(unsigned char tag) {
  if (tag & 1) return PointClass::OnCurve;
  return (tag & 2) ? PointClass::Cubic : PointClass::Conic;
}

// Outline point with y negated, so that y grows downwards.
ofPoint screenPoint(const ofOutlinePoint& p) { return ofPoint(float(p.x), float(-p.y), 0); }

ofPoint midpoint(const ofPoint& a, const ofPoint& b) { return (a + b) * 0.5f; }

void appendConic(std::vector<ofPoint>& line, const ofPoint& v, const ofPoint& q, const ofPoint& e) {
  for (int j = 0; j < kConicSamples; ++j) {
    float t = float(j) / float(kConicSamples - 1);
    float u = 1 - t;
    line.push_back(v * (u * u) + q * (2 * t * u) + e * (t * t));
  }
}

// Evaluated in polynomial form, per coordinate.
void appendCubic(std::vector<ofPoint>& line, const ofPoint& p0, const ofPoint& p1,
                 const ofPoint& p2, const ofPoint& p3) {
  ofPoint c = (p1 - p0) * 3;
  ofPoint b = (p2 - p1) * 3 - c;
  ofPoint a = p3 - p0 - c - b;
  for (int j = 0; j < kCubicSamples; ++j) {
    float t = float(j) / float(kCubicSamples - 1);
    line.push_back(a * (t * t * t) + b * (t * t) + c * t + p0);
  }
}

float distanceSquared(const ofPoint& a, const ofPoint& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

float dot(const ofPoint& a, const ofPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Squared distance from p to the segment a-b.
float segmentDistanceSquared(const ofPoint& p, const ofPoint& a, const ofPoint& b) {
  ofPoint ab = b - a;
  float u = dot(p - a, ab);
  if (u <= 0) return distanceSquared(p, a);
  float lengthSquared = dot(ab, ab);
  if (u >= lengthSquared) return distanceSquared(p, b);
  return distanceSquared(p, a + ab * (u / lengthSquared));
}

// Walks one contour (points first..last) and returns its polyline in 26.6 units.
std::vector<ofPoint> walkContour(const ofGlyphOutlineInput& outline, int first, int last) {
  const auto& pts = outline.points;
  auto prevOf = [&](int p) { return p == first ? last : p - 1; };
  auto nextOf = [&](int p) { return p == last ? first : p + 1; };

  std::vector<ofPoint> line;
  ofPoint v;
  for (int p = first; p <= last; ++p) {
    switch (classify(pts[p].tag)) {
      case PointClass::OnCurve:
        v = screenPoint(pts[p]);
        line.push_back(v);
        break;
      case PointClass::Cubic: {
        // The first control point of a pair waits for the second.
        int prev = prevOf(p);
        if (classify(pts[prev].tag) == PointClass::Cubic)
          appendCubic(line, v, screenPoint(pts[prev]), screenPoint(pts[p]),
                      screenPoint(pts[nextOf(p)]));
        break;
      }
      case PointClass::Conic: {
        ofPoint q = screenPoint(pts[p]);
        if (p == first) {
          ofPoint end = screenPoint(pts[last]);
          v = classify(pts[last].tag) == PointClass::Conic ? midpoint(q, end) : end;
        }
        int next = nextOf(p);
        bool nextIsConic = classify(pts[next].tag) == PointClass::Conic;
        ofPoint e = screenPoint(pts[next]);
        if (nextIsConic) e = midpoint(q, e);
        appendConic(line, v, q, e);
        if (nextIsConic) v = e;
        break;
      }
    }
  }
  return line;
}

}  // namespace

// ---- Public operations ----------------------------------------------------------------

ofCharacterOutline buildCharacterOutline(const ofGlyphOutlineInput& outline) {
  ofCharacterOutline result;
  int count = int(outline.points.size());
  int first = 0;
  for (int last : outline.contourEnds) {
    std::vector<ofPoint> line;
    // A malformed contour (ends out of order or past the points) contributes nothing.
    if (first <= last && last < count) line = walkContour(outline, first, last);
    for (ofPoint& p : line) p = p / kFixedPointScale;
    if (!line.empty()) line = simplifyPolyline(line, kOutlineTolerance);
    // A contour whose last curve ends where it began would repeat its first point: the
    // contour stays open and the shape drawing closes it.
    if (line.size() > 1 &&
        distanceSquared(line.back(), line.front()) < kOutlineTolerance * kOutlineTolerance)
      line.pop_back();
    result.contours.push_back(std::move(line));
    first = last + 1;
  }
  return result;
}

std::vector<ofPoint> simplifyPolyline(const std::vector<ofPoint>& points, float tolerance) {
  if (points.empty()) return {};
  float toleranceSquared = tolerance * tolerance;

  // Vertex reduction: drop points closer than the tolerance to the last one kept.
  std::vector<ofPoint> reduced{points.front()};
  bool lastKept = points.size() == 1;
  for (size_t i = 1; i < points.size(); ++i) {
    lastKept = distanceSquared(points[i], reduced.back()) >= toleranceSquared;
    if (lastKept) reduced.push_back(points[i]);
  }
  if (!lastKept) reduced.push_back(points.back());

  // Douglas-Peucker over the reduced points, spans kept on an explicit stack.
  std::vector<bool> marked(reduced.size(), false);
  marked.front() = marked.back() = true;
  std::vector<std::pair<size_t, size_t>> spans{{0, reduced.size() - 1}};
  while (!spans.empty()) {
    auto [a, b] = spans.back();
    spans.pop_back();
    if (b <= a + 1) continue;
    size_t farthest = a;
    float greatest = 0;
    for (size_t i = a + 1; i < b; ++i) {
      float d = segmentDistanceSquared(reduced[i], reduced[a], reduced[b]);
      if (d > greatest) {
        greatest = d;
        farthest = i;
      }
    }
    if (greatest > toleranceSquared) {
      marked[farthest] = true;
      spans.push_back({farthest, b});
      spans.push_back({a, farthest});
    }
  }

  std::vector<ofPoint> result;
  for (size_t i = 0; i < reduced.size(); ++i)
    if (marked[i]) result.push_back(reduced[i]);
  return result;
}
