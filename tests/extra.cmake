# CLAP: the test host loads the built plug-in, so it is built first and its path is compiled in.
if(TARGET clap_tests AND TARGET Murkhollow_CLAP)
    add_dependencies(clap_tests Murkhollow_CLAP)
    target_compile_definitions(clap_tests PRIVATE MURK_CLAP_PATH="$<TARGET_FILE:Murkhollow_CLAP>")
endif()
