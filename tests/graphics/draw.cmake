# Screen set-up, style and primitives against a real window.
pinpanel_add_test(graphics_draw_test
  SOURCES screen_test.cpp style_test.cpp primitives_test.cpp
  LIBS graphics)
