# The factory preset generator: writes the shipped batch files of resources/presets/ from its
# sound-design rules, then matches their loudness from the measured levels in levels.txt:
#   build/<dir>/presetgen resources/presets tools/presetgen/levels.txt
# The output is deterministic; the shipped files are its committed output. Shipped program
# indices never move: change the rules only in ways that keep every file's names and order.
add_executable(presetgen
    ${CMAKE_SOURCE_DIR}/tools/presetgen/PresetGen.cpp
    ${CMAKE_SOURCE_DIR}/tools/presetgen/Words.cpp)
target_include_directories(presetgen PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(presetgen PRIVATE murk_engine murk_warnings)

# The shipped files must stay the generator's output.
if(MURK_BUILD_TESTS)
    enable_testing()
    add_test(NAME presetgen_shipped_files_match
        COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:presetgen> -DSOURCE=${CMAKE_SOURCE_DIR}
                -DWORK=${CMAKE_BINARY_DIR}/presetgen-check -P ${CMAKE_SOURCE_DIR}/tools/presetgen/check.cmake)
endif()
