// Reference program for the tool's measurements: the least a freeglut program needs to show
// an 800 x 600 picture decoded from a PNG, with its idle passes paced like the tool's
// (sleep out the rest of a 50 ms frame, then redraw). Usage: bare_picture_window <png>
#include <FreeImage.h>
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr auto kFrameBudget = std::chrono::milliseconds(50);  // 20 frames per second

struct BareState {
  GLuint texture = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  Clock::time_point lastIdle = Clock::now();
};
BareState bare;

bool loadPicture(const char* path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  FIBITMAP* loaded = FreeImage_Load(format, path, 0);
  if (!loaded) return false;
  FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
  FreeImage_Unload(loaded);
  if (!rgb) return false;
  FreeImage_FlipVertical(rgb);  // top row first, as GL gets it from the pointer
  bare.pictureWidth = int(FreeImage_GetWidth(rgb));
  bare.pictureHeight = int(FreeImage_GetHeight(rgb));
  glGenTextures(1, &bare.texture);
  glBindTexture(GL_TEXTURE_2D, bare.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // FreeImage rows are 32-bit aligned
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, bare.pictureWidth, bare.pictureHeight, 0, GL_BGR,
               GL_UNSIGNED_BYTE, FreeImage_GetBits(rgb));
  FreeImage_Unload(rgb);
  return true;
}

void display() {
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, kHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (bare.texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, bare.texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(0, 0);
    glTexCoord2f(1, 0); glVertex2f(float(bare.pictureWidth), 0);
    glTexCoord2f(1, 1); glVertex2f(float(bare.pictureWidth), float(bare.pictureHeight));
    glTexCoord2f(0, 1); glVertex2f(0, float(bare.pictureHeight));
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }
  glutSwapBuffers();
}

void idle() {
  auto next = bare.lastIdle + kFrameBudget;
  if (Clock::now() < next) std::this_thread::sleep_until(next);
  bare.lastIdle = Clock::now();
  glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
    return 2;
  }
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(kWidth, kHeight);
  glutCreateWindow("");
  if (!loadPicture(argv[1])) std::fprintf(stderr, "cannot read %s\n", argv[1]);
  glutDisplayFunc(display);
  glutIdleFunc(idle);
  glutMainLoop();
  return 0;
}
