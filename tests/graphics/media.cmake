# Textures, images, fonts, glyph outlines and the image library lifetime.
pinpanel_add_test(graphics_outline_test SOURCES glyph_outline_test.cpp LIBS graphics)
pinpanel_add_test(graphics_texture_test SOURCES texture_test.cpp LIBS graphics)
pinpanel_add_test(graphics_image_test SOURCES image_test.cpp LIBS graphics FreeImage::FreeImage)
pinpanel_add_test(graphics_image_library_test SOURCES image_library_test.cpp
  LIBS graphics FreeImage::FreeImage ${CMAKE_DL_LIBS})
pinpanel_add_test(graphics_font_test SOURCES truetype_font_test.cpp LIBS graphics PkgConfig::FREETYPE)
