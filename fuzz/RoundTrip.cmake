# The oracles of RoundTrip.h (the codecs' round trip) and TransferRoutes.h
# (the two routes of a record transfer), built once: the fuzz entry points
# run them on every input, and the tests run them on every input the fuzzers
# once broke the codecs with and on the transfer's case table.
add_library(tambrel_round_trip STATIC ${CMAKE_CURRENT_LIST_DIR}/RoundTrip.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TransferRoutes.cpp)
target_include_directories(tambrel_round_trip PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tambrel_round_trip PUBLIC tambrel_core PRIVATE tambrel_warnings)
