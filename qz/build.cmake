# The embedded art: every PNG and JSON file under resources/art, as binary data in namespace QZArt.
# An identifier is the file name with "." and blanks turned into "_", other characters outside
# letters, digits and "_" dropped, and "_" in front of a leading digit (capAmp@2x.png gives
# capAmp2x_png), which is the rule juce_add_binary_data applies.
file(GLOB_RECURSE QZ_ART_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/resources/art/*.png
    ${CMAKE_SOURCE_DIR}/resources/art/*.json)
list(SORT QZ_ART_FILES)
juce_add_binary_data(qz_art_data
    HEADER_NAME QZArt.h
    NAMESPACE QZArt
    SOURCES ${QZ_ART_FILES})
set_target_properties(qz_art_data PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(murk_core PUBLIC qz_art_data)
# juce_add_binary_data makes the data depend only on its list of file names; the files themselves
# are added here, so that regenerated art is embedded again by the next build.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_qz_art_data/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${QZ_ART_FILES})
