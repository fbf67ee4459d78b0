# Textures, images, TrueType fonts and glyph outlines.
target_sources(graphics PRIVATE texture.cpp image.cpp truetype_font.cpp glyph_outline.cpp)
