// drawText beside a plain one-texture atlas drawing the same text, paired (each iteration
// runs both back to back; the ratio counter is the median of ours / bare):
// - the font's own glyph atlas (setGlyphAtlas) against the bare atlas: the anchor, at most
//   1.1 times at 40 and at 1000 characters;
// - the default path, one texture per glyph, against the same bare atlas.
// Growth: with t(n) the median time at n characters, k = log(t(1000) / t(40)) / log(25);
// linear growth is k <= 1. Run under xvfb-run with a 24-bit screen, LP_NUM_THREADS=0.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/bench_window.h"
#include "bench/common/paired.h"
#include "graphics/truetype_font.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFontSize = 20;
constexpr int kBasicSlots = 95;
constexpr int kAtlasWidth = 512;
constexpr const char* kFont = "/usr/share/fonts/opentype/cabin/Cabin-Regular.otf";
constexpr const char* kLine = "The quick brown fox jumps over lazy dogs";  // 40 bytes

// 40 characters on one line, or 1000 as 25 lines of 39 characters and a line end.
std::string textOf(int characters) {
  if (characters == 40) return kLine;
  std::string text;
  for (int i = 0; i < 25; ++i) text += std::string(kLine, 39) + "\n";
  return text;
}

// What a program that keeps its glyphs in one texture does: FreeType bitmaps packed in
// rows, and a string drawn as one array of quads with one bind and one draw call.
class BareAtlas {
 public:
  void load() {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    if (FT_New_Face(library, kFont, 0, &face) != 0) std::abort();
    FT_Set_Char_Size(face, kFontSize * 64, kFontSize * 64, 96, 96);
    std::vector<unsigned char> texels(size_t(kAtlasWidth) * kAtlasWidth * 2, 255);
    for (size_t t = 1; t < texels.size(); t += 2) texels[t] = 0;
    int x = 0, y = 0, shelf = 0;
    for (int i = 0; i < kBasicSlots; ++i) {
      FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(i + 33)), FT_LOAD_DEFAULT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      const FT_Bitmap& b = face->glyph->bitmap;
      const int w = int(b.width) + 6, h = int(b.rows) + 6;
      if (x + w > kAtlasWidth) x = 0, y += shelf, shelf = 0;
      for (int r = 0; r < int(b.rows); ++r)
        for (int c = 0; c < int(b.width); ++c)
          texels[(size_t(y + r + 3) * kAtlasWidth + x + c + 3) * 2 + 1] = b.buffer[r * b.pitch + c];
      Glyph& g = glyphs_[i];
      g.left = float(face->glyph->bitmap_left);
      g.top = float(-face->glyph->bitmap_top);
      g.width = float(b.width + 4);
      g.height = float(b.rows + 4);
      g.advance = float(face->glyph->advance.x >> 6);
      g.s0 = float(x + 1) / kAtlasWidth, g.t0 = float(y + 1) / kAtlasWidth;
      g.s1 = float(x + 1 + int(b.width) + 4) / kAtlasWidth;
      g.t1 = float(y + 1 + int(b.rows) + 4) / kAtlasWidth;
      x += w;
      shelf = std::max(shelf, h);
    }
    spaceWidth_ = glyphs_['p' - 33].width - 4;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, kAtlasWidth, kAtlasWidth, 0,
                 GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  void draw(const std::string& text, float x, float y) {
    vertices_.clear();
    texCoords_.clear();
    float penX = x, penY = y;
    for (unsigned char c : text) {
      if (c == '\n') {
        penX = x, penY += kFontSize * 1.43f;
        continue;
      }
      if (c == ' ') {
        penX += spaceWidth_;
        continue;
      }
      const Glyph& g = glyphs_[c - 33];
      const float l = penX + g.left, r = l + g.width, t = penY + g.top, b = t + g.height;
      const float v[] = {l, t, l, b, r, b, l, t, r, b, r, t};
      const float tc[] = {g.s0, g.t0, g.s0, g.t1, g.s1, g.t1, g.s0, g.t0, g.s1, g.t1, g.s1, g.t0};
      vertices_.insert(vertices_.end(), v, v + 12);
      texCoords_.insert(texCoords_.end(), tc, tc + 12);
      penX += g.advance;
    }
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices_.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords_.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size() / 2));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
  }

 private:
  struct Glyph {
    float left, top, width, height, advance, s0, t0, s1, t1;
  };
  Glyph glyphs_[kBasicSlots];
  float spaceWidth_ = 0;
  GLuint texture_ = 0;
  std::vector<float> vertices_, texCoords_;
};

BareAtlas& bareAtlas() {
  static BareAtlas atlas = [] {
    BareAtlas a;
    a.load();
    return a;
  }();
  return atlas;
}

// Argument 0: the text's length (40 or 1000); argument 1: the font's atlas (1) or not (0).
void BM_DrawTextPaired(benchmark::State& state) {
  const std::string text = textOf(int(state.range(0)));
  ofTrueTypeFont font;
  font.setGlyphAtlas(state.range(1) == 1);
  font.loadFont(kFont, kFontSize);
  if (font.hasGlyphAtlas() != (state.range(1) == 1)) state.SkipWithError("atlas not as asked");
  BareAtlas& bare = bareAtlas();
  int row = 0;
  float y = 0;
  benchpair::runPaired(
      state,
      [&] {
        font.drawText(text, 10, y);
        glFinish();
      },
      [&] {
        bare.draw(text, 10, y);
        glFinish();
      },
      [&] { y = float(30 + (row++ % 20) * 28); });
}

BENCHMARK(BM_DrawTextPaired)
    ->ArgNames({"chars", "atlas"})
    ->Args({40, 1})
    ->Args({1000, 1})
    ->Args({40, 0})
    ->Args({1000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchwindow::open("text bench", kWidth, kHeight);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
