# The simulated board on a pseudo-terminal (part of the shared test fixtures).
target_sources(testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim_board.cpp)
target_link_libraries(testsupport PUBLIC util Threads::Threads)
