# The factory preset generator: writes the shipped batch files of resources/presets/ from its
# sound-design rules. Run it by hand after changing the rules:
#   build/<dir>/presetgen resources/presets
# The output is deterministic; the shipped files are its committed output.
add_executable(presetgen
    ${CMAKE_SOURCE_DIR}/tools/presetgen/PresetGen.cpp
    ${CMAKE_SOURCE_DIR}/tools/presetgen/Words.cpp)
target_include_directories(presetgen PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(presetgen PRIVATE murk_engine murk_warnings)
