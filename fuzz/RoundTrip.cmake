# The round-trip oracle of RoundTrip.h, built once: the fuzz entry points run
# it on every input, and the tests run it on every input the fuzzers once
# broke the codecs with.
add_library(tambrel_round_trip STATIC ${CMAKE_CURRENT_LIST_DIR}/RoundTrip.cpp)
target_include_directories(tambrel_round_trip PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tambrel_round_trip PUBLIC tambrel_core PRIVATE tambrel_warnings)
