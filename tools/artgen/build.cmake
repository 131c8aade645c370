# The art generator: draws every piece of the face's art at @1x, @2x and @3x and writes the
# manifests, all from one geometry table:
#   build/<dir>/artgen resources/art
# The output is deterministic; resources/art/ holds its committed output.
add_executable(artgen
    ${CMAKE_SOURCE_DIR}/tools/artgen/ArtGen.cpp
    ${CMAKE_SOURCE_DIR}/tools/artgen/Draw.cpp
    ${CMAKE_SOURCE_DIR}/tools/artgen/Geometry.cpp)
target_include_directories(artgen PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(artgen PRIVATE murk_engine murk_warnings)

# The shipped art must stay the generator's output.
if(MURK_BUILD_TESTS)
    enable_testing()
    add_test(NAME artgen_shipped_files_match
        COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:artgen> -DSOURCE=${CMAKE_SOURCE_DIR}
                -DWORK=${CMAKE_BINARY_DIR}/artgen-check -P ${CMAKE_SOURCE_DIR}/tools/artgen/check.cmake)
endif()
