// Load and draw costs of fonts and images beside the bare libraries doing the same work:
// - loadFont at size 20 (95 glyphs) beside a FreeType loop that loads and renders the same
//   glyphs, and beside a plain loader doing that and the same texture uploads (the anchor:
//   loadFont at most 1.1 times it), for the bench font and the tool's font;
// - ofImage::load of an 800 x 600 PNG beside FreeImage_Load + ConvertToRawBits; the
//   difference is the channel swap and the texture upload;
// - drawText of a 40-character line rendered to the end (glFinish), beside a plain GL loop
//   drawing the same quads.
// Prints the two ratios at the end. Run under an X server with a GLX visual (xvfb-run with a
// 24-bit screen); LP_NUM_THREADS=0 keeps the software rasteriser on the calling thread.
#include <FreeImage.h>
#include <epoxy/gl.h>
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_window.h"
#include "bench/common/paired.h"
#include "graphics/image.h"
#include "graphics/image_library.h"
#include "graphics/screen.h"
#include "graphics/truetype_font.h"
#include "runtime/app_runner.h"
#include "runtime/base_window.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFontSize = 20;
constexpr int kBasicSlots = 95;
constexpr const char* kFont = "/usr/share/fonts/opentype/cabin/Cabin-Regular.otf";
// The fonts of the load benchmarks, by argument: the bench font and the tool's own.
const char* const kLoadFonts[] = {kFont, PINPANEL_DATA_DIR "/franklinGothic.otf"};
constexpr const char* kLine = "The quick brown fox jumps over lazy dogs";  // 40 bytes

struct BenchState {
  std::string folder;
  std::string picture;  // an 800 x 600 RGB PNG with photo-like detail
};
BenchState bench;

// Smooth gradients with noise on top: compresses like a photograph, not like a flat fill.
void writePicture() {
  std::string pattern = (std::filesystem::temp_directory_path() / "media-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  bench.folder = pattern;
  bench.picture = bench.folder + "/picture.png";
  ofStartImageLibrary();
  FIBITMAP* bitmap = FreeImage_Allocate(kWidth, kHeight, 24);
  unsigned seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    BYTE* line = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = int((seed >> 16) & 31);
      line[x * 3 + FI_RGBA_RED] = BYTE((x * 255 / kWidth + noise) & 255);
      line[x * 3 + FI_RGBA_GREEN] = BYTE((y * 255 / kHeight + noise) & 255);
      line[x * 3 + FI_RGBA_BLUE] = BYTE(((x + y) / 6 + noise) & 255);
    }
  }
  if (!FreeImage_Save(FIF_PNG, bitmap, bench.picture.c_str(), 0)) std::abort();
  FreeImage_Unload(bitmap);
}

void BM_LoadFont(benchmark::State& state) {
  const char* file = kLoadFonts[state.range(0)];
  for (auto _ : state) {
    auto font = std::make_unique<ofTrueTypeFont>();
    font->loadFont(file, kFontSize);
    if (!font->isLoaded()) state.SkipWithError("font did not load");
    glFinish();           // the uploads are part of the cost
    state.PauseTiming();  // freeing the textures is not loading
    font.reset();
    glFinish();
    state.ResumeTiming();
  }
}

void BM_BareFreeTypeGlyphs(benchmark::State& state) {
  for (auto _ : state) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    if (FT_New_Face(library, kFont, 0, &face) != 0) state.SkipWithError("font did not open");
    FT_Set_Char_Size(face, kFontSize * 64, kFontSize * 64, 96, 96);
    for (int i = 0; i < kBasicSlots; ++i) {
      FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(i + 33)), FT_LOAD_DEFAULT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
}

// One antialiased glyph texture the way a plain loader makes it.
void uploadGlyphTexture(GLuint name, int w, int h, const unsigned char* texels) {
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA,
               GL_UNSIGNED_BYTE, texels);
}

// What a plain loader does for the same font: FreeType opens the file itself, every glyph
// is rendered, copied into a texture-sized (luminance, alpha) buffer with a 3-texel margin
// and uploaded as its own texture with the same parameters.
class BareFontLoader {
 public:
  void load(const char* file) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    if (FT_New_Face(library, file, 0, &face) != 0) std::abort();
    FT_Set_Char_Size(face, kFontSize * 64, kFontSize * 64, 96, 96);
    glGenTextures(kBasicSlots, names_.data());
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (int i = 0; i < kBasicSlots; ++i) {
      FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(i + 33)), FT_LOAD_DEFAULT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      const FT_Bitmap& b = face->glyph->bitmap;
      int w = 8, h = 8;
      while (w < int(b.width) + 6) w *= 2;
      while (h < int(b.rows) + 6) h *= 2;
      texels_.assign(size_t(w) * h * 2, 255);
      for (size_t t = 1; t < texels_.size(); t += 2) texels_[t] = 0;
      for (int r = 0; r < int(b.rows); ++r)
        for (int c = 0; c < int(b.width); ++c)
          texels_[(size_t(r + 3) * w + c + 3) * 2 + 1] = b.buffer[r * b.pitch + c];
      uploadGlyphTexture(names_[i], w, h, texels_.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  void release() { glDeleteTextures(kBasicSlots, names_.data()); }

 private:
  std::vector<unsigned char> texels_;
  std::vector<GLuint> names_ = std::vector<GLuint>(kBasicSlots);
};

void BM_BareFontLoad(benchmark::State& state) {
  const char* file = kLoadFonts[state.range(0)];
  BareFontLoader bare;
  for (auto _ : state) {
    bare.load(file);
    glFinish();
    state.PauseTiming();
    bare.release();
    glFinish();
    state.ResumeTiming();
  }
}

// loadFont and the plain loader back to back, for the paired ratio.
void BM_LoadFontPaired(benchmark::State& state) {
  const char* file = kLoadFonts[state.range(0)];
  BareFontLoader bare;
  std::unique_ptr<ofTrueTypeFont> font;
  benchpair::runPaired(
      state,
      [&] {
        font = std::make_unique<ofTrueTypeFont>();
        font->loadFont(file, kFontSize);
        glFinish();
      },
      [&] {
        bare.load(file);
        glFinish();
      },
      [&] {
        font.reset();
        bare.release();
        glFinish();
      });
}

// Only the GL side of loadFont: 95 glyph-sized GL_LUMINANCE_ALPHA textures made the way a
// plain loader makes them, so the two parts of BM_LoadFont can be told apart.
void BM_BareGlyphTextures(benchmark::State& state) {
  ofTrueTypeFont font;
  font.loadFont(kFont, kFontSize);
  std::vector<unsigned char> texels(64 * 64 * 2, 255);
  std::vector<GLuint> names(kBasicSlots);
  for (auto _ : state) {
    glGenTextures(kBasicSlots, names.data());
    for (int i = 0; i < kBasicSlots; ++i) {
      const ofGlyphRecord& g = font.glyph(i);
      int w = 8, h = 8;
      while (w < g.bitmapWidth + 6) w *= 2;
      while (h < g.bitmapRows + 6) h *= 2;
      uploadGlyphTexture(names[i], w, h, texels.data());
    }
    glFinish();
    state.PauseTiming();
    glDeleteTextures(kBasicSlots, names.data());
    glFinish();
    state.ResumeTiming();
  }
}

void BM_ImageLoad(benchmark::State& state) {
  for (auto _ : state) {
    ofImage image;
    if (!image.load(bench.picture)) state.SkipWithError("picture did not load");
    glFinish();
  }
}

// Loading again into the same image: the pixel buffer is kept, as the bare loop keeps its.
void BM_ImageReload(benchmark::State& state) {
  ofImage image;
  for (auto _ : state) {
    if (!image.load(bench.picture)) state.SkipWithError("picture did not load");
    glFinish();
  }
}

void BM_ImageLoadNoTexture(benchmark::State& state) {
  for (auto _ : state) {
    ofImage image;
    image.enableTexture(false);
    if (!image.load(bench.picture)) state.SkipWithError("picture did not load");
  }
}

void BM_TextureUpload(benchmark::State& state) {
  std::vector<unsigned char> px(size_t(kWidth) * kHeight * 3, 100);
  for (auto _ : state) {
    ofTexture t;
    t.allocate(kWidth, kHeight, GL_RGB);
    t.upload(px.data(), kWidth, kHeight, GL_RGB);
    glFinish();
  }
}

void BM_BareFreeImageLoad(benchmark::State& state) {
  std::vector<BYTE> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, bench.picture.c_str(), 0);
    if (!bitmap) state.SkipWithError("picture did not load");
    FreeImage_ConvertToRawBits(pixels.data(), bitmap, kWidth * 3, 24, FI_RGBA_RED_MASK,
                               FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
    FreeImage_Unload(bitmap);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_DrawTextRendered(benchmark::State& state) {
  ofTrueTypeFont font;
  font.loadFont(kFont, kFontSize);
  int row = 0;
  for (auto _ : state) {
    font.drawText(kLine, 10, float(30 + (row++ % 20) * 28));
    glFinish();
  }
}

// The same 40 quads with the same glyph textures, drawn by a plain GL loop: what the
// software rasteriser itself costs for one texture bind and one small draw per character.
void BM_BareGlyphQuads(benchmark::State& state) {
  ofTrueTypeFont font;
  font.loadFont(kFont, kFontSize);
  const std::string line = kLine;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  int row = 0;
  for (auto _ : state) {
    float x = 10;
    const float y = float(30 + (row++ % 20) * 28);
    for (unsigned char c : line) {
      const int slot = int(c) - 33;
      if (slot < 0) {
        x += float(font.glyph(ofTrueTypeFont::spaceWidthSlot).bitmapWidth);
        continue;
      }
      const ofGlyphRecord& g = font.glyph(slot);
      const float l = x + float(g.bitmapLeft), r = l + float(g.bitmapWidth + 4);
      const float t = y - float(g.bitmapTop), b = t + float(g.bitmapRows + 4);
      const float s0 = g.texOffsetX, s1 = s0 + g.texSpanX, t0 = g.texOffsetY, t1 = t0 + g.texSpanY;
      const GLfloat v[] = {l, t, l, b, r, b, r, t};
      const GLfloat tc[] = {s0, t0, s0, t1, s1, t1, s1, t0};
      glBindTexture(GL_TEXTURE_2D, font.glyphTexture(slot));
      glVertexPointer(2, GL_FLOAT, 0, v);
      glTexCoordPointer(2, GL_FLOAT, 0, tc);
      glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
      x += float(g.advance);
    }
    glFinish();
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

BENCHMARK(BM_LoadFont)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFontLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFontPaired)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFreeTypeGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGlyphTextures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageLoadNoTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFreeImageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTextRendered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareGlyphQuads)->Unit(benchmark::kMicrosecond);

// Keeps the real time per iteration of every benchmark (the median when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type == Run::RT_Iteration || median) && run.iterations > 0)
        seconds[run.run_name.str()] = run.real_accumulated_time / double(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

void printRatio(const RatioReporter& r, const char* name, const char* ours, const char* bare,
                double goal) {
  auto a = r.seconds.find(ours), b = r.seconds.find(bare);
  if (a == r.seconds.end() || b == r.seconds.end() || b->second <= 0) return;
  const double ratio = a->second / b->second;
  std::printf("%s: %.3f ms against %.3f ms = %.2fx (goal at most %.2fx)\n", name, a->second * 1e3,
              b->second * 1e3, ratio, goal);
}

}  // namespace

int main(int argc, char** argv) {
  benchwindow::open("media bench", kWidth, kHeight);
  writePicture();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatio(reporter, "loadFont (bench font)", "BM_LoadFont/0", "BM_BareFontLoad/0", 1.1);
  printRatio(reporter, "loadFont (tool's font)", "BM_LoadFont/1", "BM_BareFontLoad/1", 1.1);
  printRatio(reporter, "ofImage::load", "BM_ImageLoad", "BM_BareFreeImageLoad", 1.15);
  printRatio(reporter, "ofImage::load again", "BM_ImageReload", "BM_BareFreeImageLoad", 1.15);
  std::error_code ignored;
  std::filesystem::remove_all(bench.folder, ignored);
  return 0;
}
