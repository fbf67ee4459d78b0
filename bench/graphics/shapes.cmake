# Shapes through the shape operations beside the tessellator driven directly; text drawn
# as shapes and as bitmap text.
add_executable(graphics_shapes_bench shapes_bench.cpp)
target_link_libraries(graphics_shapes_bench PRIVATE graphics runtime benchmark::benchmark
  PkgConfig::GLUT PkgConfig::GLU OpenGL::GL)
