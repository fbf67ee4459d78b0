# Shapes and tessellation, bitmap text, text as shapes, screenshots.
pinpanel_add_test(graphics_shapes_test
  SOURCES shapes_test.cpp
  LIBS graphics)
pinpanel_add_test(graphics_bitmap_font_test
  SOURCES bitmap_font_test.cpp
  LIBS graphics)
