# The face renderer: paints the editor at 100 % and 200 % into PNG files (scripts/render-face.sh).
add_executable(facerender ${CMAKE_SOURCE_DIR}/tools/facerender/FaceRender.cpp)
target_include_directories(facerender PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(facerender PRIVATE murk_core murk_warnings)
