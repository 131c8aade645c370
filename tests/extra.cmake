# CLAP: the test host loads the built plug-in, so it is built first and its path is compiled in. A
# second build of the CLAP layer around a small stand-in processor (tests/clap/fixture) lets the
# tests check the layer exactly, whatever state the real processor is in.
if(TARGET clap_tests AND TARGET Murkhollow_CLAP)
    add_library(murk_clap_fixture MODULE ${MURK_CLAP_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/clap/fixture/FixtureProcessor.cpp)
    target_include_directories(murk_clap_fixture PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(murk_clap_fixture PRIVATE murk_juce murk_warnings)
    target_compile_definitions(murk_clap_fixture PRIVATE
        MURK_CLAP_FIXTURE_MODULE=1
        $<TARGET_PROPERTY:murk_core,INTERFACE_COMPILE_DEFINITIONS>)
    set_target_properties(murk_clap_fixture PROPERTIES
        PREFIX "" SUFFIX ".clap"
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(murk_clap_fixture PRIVATE
        -Wl,--no-undefined -Wl,--exclude-libs,ALL -Wl,--version-script=${CMAKE_SOURCE_DIR}/clap/exports.map)

    add_dependencies(clap_tests Murkhollow_CLAP murk_clap_fixture)
    # The layer's frame gate is tested headless too.
    target_sources(clap_tests PRIVATE ${CMAKE_SOURCE_DIR}/clap/FrameGate.cpp)
    target_compile_definitions(clap_tests PRIVATE
        MURK_CLAP_PATH="$<TARGET_FILE:Murkhollow_CLAP>"
        MURK_CLAP_FIXTURE_PATH="$<TARGET_FILE:murk_clap_fixture>")
endif()

# standalone_tests also build the program's classes (all but its entry point) to drive them in
# process: the MIDI restore through fake devices, the holder and the window on real ALSA devices.
if(TARGET standalone_tests)
    file(GLOB MURK_STANDALONE_CLASSES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/standalone/*.cpp)
    list(FILTER MURK_STANDALONE_CLASSES EXCLUDE REGEX "/App\\.cpp$")
    target_sources(standalone_tests PRIVATE ${MURK_STANDALONE_CLASSES})
endif()

# The standalone tests show windows and click on the shared virtual screen: they run one at a time
# so that no other test's window lies under the pointer.
if(TARGET standalone_tests)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/standalone_tests_lock.cmake
        "set_tests_properties(\${standalone_tests_TESTS} PROPERTIES RESOURCE_LOCK murk_x_screen)\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/standalone_tests_lock.cmake)
endif()

# The render digests the exactness check of the wide loops compares with.
if(TARGET processor_tests)
    target_compile_definitions(processor_tests PRIVATE
        MURK_RENDER_DIGESTS="${CMAKE_SOURCE_DIR}/tests/processor/factory/render-digests.txt")
endif()
