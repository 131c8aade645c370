# The LV2 description mender (tools/lv2ttl/Lv2Ttl.cpp): runs on the bundle's Turtle files right
# after JUCE's writer, which is registered first (by juce_add_plugin) and so runs first.
set(MURK_MAKER_EMAIL "" CACHE STRING "The maker's mail address written into the LV2 description (none when empty)")
add_executable(murk_lv2_ttl ${CMAKE_SOURCE_DIR}/tools/lv2ttl/Lv2Ttl.cpp)
target_link_libraries(murk_lv2_ttl PRIVATE murk_warnings)
add_dependencies(Murkhollow_LV2 murk_lv2_ttl)
add_custom_command(TARGET Murkhollow_LV2 POST_BUILD
    COMMAND murk_lv2_ttl "$<TARGET_FILE_DIR:Murkhollow_LV2>" "${MURK_MAKER_EMAIL}"
    VERBATIM)
