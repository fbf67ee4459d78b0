# ofDrawRect beside a plain GL loop drawing the same rectangles.
add_executable(graphics_draw_rects_bench draw_rects_bench.cpp)
target_link_libraries(graphics_draw_rects_bench PRIVATE graphics runtime benchmark::benchmark
  PkgConfig::GLUT PkgConfig::GLEW OpenGL::GL)
