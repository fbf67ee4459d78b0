// Shared pieces of the drawing tests: an 800 x 600 window with the graphics state
// initialised and the screen projection loaded, and GL feedback capture that returns the
// primitives a draw call produced, with vertices in pixels from the top-left corner.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/screen.h"
#include "tests/common/gl_window.h"

namespace drawtest {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Vertex {
  float x, y;
};

// One primitive as the rasteriser saw it.
struct Primitive {
  enum Kind { kPoint, kLine, kPolygon } kind;
  std::vector<Vertex> vertices;
};

// Runs `draw` in feedback mode and returns its primitives in order.
inline std::vector<Primitive> captureFeedback(const std::function<void()>& draw) {
  static GLfloat buffer[1 << 16];
  glFeedbackBuffer(GLsizei(sizeof(buffer) / sizeof(buffer[0])), GL_2D, buffer);
  glRenderMode(GL_FEEDBACK);
  draw();
  const int count = glRenderMode(GL_RENDER);
  std::vector<Primitive> out;
  // A negative count means the buffer overflowed and nothing was recorded.
  if (count < 0) ADD_FAILURE() << "feedback buffer overflow";
  auto vertexAt = [&](int i) { return Vertex{buffer[i], float(kHeight) - buffer[i + 1]}; };
  for (int i = 0; i < count;) {
    const int token = int(buffer[i++]);
    Primitive p{Primitive::kPoint, {}};
    int n = 0;
    if (token == GL_POINT_TOKEN) {
      n = 1;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      p.kind = Primitive::kLine;
      n = 2;
    } else if (token == GL_POLYGON_TOKEN) {
      p.kind = Primitive::kPolygon;
      n = int(buffer[i++]);
    } else {
      ADD_FAILURE() << "unexpected feedback token " << token;
      break;
    }
    for (int k = 0; k < n; ++k, i += 2) p.vertices.push_back(vertexAt(i));
    out.push_back(p);
  }
  return out;
}

// The vertices of a closed outline in drawing order: the first vertex of each segment.
inline std::vector<Vertex> outlineVertices(const std::vector<Primitive>& prims) {
  std::vector<Vertex> out;
  for (const Primitive& p : prims) {
    if (p.kind == Primitive::kLine) out.push_back(p.vertices[0]);
  }
  return out;
}

// Opens the test window (which also pins the GL driver for the leak checker).
inline void openWindow(int width = kWidth, int height = kHeight) {
  testsupport::openGlWindow(width, height);
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    openWindow();
    ofInitGraphicsState();
    ofSetupScreenProjection();
    testsupport::clearTo(0, 0, 0);
  }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

}  // namespace drawtest
