# The CLAP plug-in: the project's own CLAP layer around the shared processor, as one loadable module
# that exports nothing but clap_entry.
file(GLOB MURK_CLAP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/clap/*.cpp)
add_library(Murkhollow_CLAP MODULE ${MURK_CLAP_SOURCES})
target_link_libraries(Murkhollow_CLAP PRIVATE murk_core murk_warnings)
set_target_properties(Murkhollow_CLAP PROPERTIES
    OUTPUT_NAME "Murkhollow"
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Murkhollow_artefacts/$<CONFIG>/CLAP"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# The static libraries linked in were built with default visibility: the version script keeps every
# symbol but clap_entry local, so that several plug-ins in one host never bind to each other's code.
target_link_options(Murkhollow_CLAP PRIVATE
    -Wl,--no-undefined
    -Wl,--exclude-libs,ALL
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/clap/exports.map)
set_property(TARGET Murkhollow_CLAP APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/clap/exports.map)
