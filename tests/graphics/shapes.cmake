# Shapes and tessellation, bitmap text, text as shapes, screenshots.
pinpanel_add_test(graphics_shapes_test
  SOURCES shapes_test.cpp
  LIBS graphics)
pinpanel_add_test(graphics_bitmap_font_test
  SOURCES bitmap_font_test.cpp
  LIBS graphics)
pinpanel_add_test(graphics_font_shapes_test
  SOURCES font_shapes_test.cpp
  LIBS graphics)
pinpanel_add_test(graphics_screenshot_test
  SOURCES screenshot_test.cpp
  LIBS graphics support FreeImage::FreeImage)
