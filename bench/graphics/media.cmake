# Fonts and images beside the bare FreeType and FreeImage calls doing the same work.
add_executable(graphics_media_bench media_bench.cpp)
target_link_libraries(graphics_media_bench PRIVATE graphics runtime benchmark::benchmark
  FreeImage::FreeImage PkgConfig::FREETYPE PkgConfig::GLUT PkgConfig::GLEW OpenGL::GL)
