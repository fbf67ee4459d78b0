# Screen set-up, style and primitives.
target_sources(graphics PRIVATE screen.cpp style.cpp primitives.cpp)
