# The benchmark: drives the processor through processBlock with MIDI as a host does and prints,
# per case, the real-time factor, the worst block against its budget and what the audio thread
# allocated or locked. Run: build/<folder>/bench/murk_bench (add --quick for a short run).
add_executable(murk_bench ${CMAKE_SOURCE_DIR}/bench/Benchmark.cpp ${CMAKE_SOURCE_DIR}/bench/ThreadWatch.cpp)
target_link_libraries(murk_bench PRIVATE murk_core murk_warnings ${CMAKE_DL_LIBS})
set_target_properties(murk_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# The face benchmark: the editor opened, painted and ticked in a host window of its own.
# Run: build/<folder>/bench/murk_face_bench (add --quick for a short run).
# Its host case loads the built CLAP plug-in through the project's CLAP test host.
add_executable(murk_face_bench ${CMAKE_SOURCE_DIR}/bench/FaceBenchmark.cpp ${CMAKE_SOURCE_DIR}/bench/HostCase.cpp
                               ${CMAKE_SOURCE_DIR}/tests/clap/ClapTestHost.cpp)
target_include_directories(murk_face_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/clap)
target_link_libraries(murk_face_bench PRIVATE murk_core murk_warnings ${CMAKE_DL_LIBS})
target_compile_definitions(murk_face_bench PRIVATE
    MURK_CLAP_PATH="$<TARGET_FILE:Murkhollow_CLAP>" MURK_CLAP_FIXTURE_PATH="")
add_dependencies(murk_face_bench Murkhollow_CLAP)
set_target_properties(murk_face_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

if(MURK_BUILD_TESTS)
    enable_testing()
    # Short runs in CI keep the benchmarks building and running; their figures are printed only.
    add_test(NAME bench_quick COMMAND murk_bench --quick)
    set_tests_properties(bench_quick PROPERTIES TIMEOUT 120)
    add_test(NAME face_bench_quick COMMAND murk_face_bench --quick)
    set_tests_properties(face_bench_quick PROPERTIES TIMEOUT 120)
endif()
