# Shapes and tessellation, bitmap text, text as shapes.
target_sources(graphics PRIVATE shapes.cpp bitmap_font.cpp bitmap_font_table.cpp font_shapes.cpp)
# Screenshots live with the utilities but save through ofImage.
target_link_libraries(support PRIVATE graphics)
