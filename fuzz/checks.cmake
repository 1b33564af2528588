# The loader and input reader checks, shared by the fuzz targets and the replay test.
set(PINCEL_FUZZ_CHECKS
    ${CMAKE_CURRENT_LIST_DIR}/harness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fixed_length.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pcx.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sprite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input.cpp)
