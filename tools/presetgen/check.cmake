# Checks that the shipped batch files are exactly what the generator writes: copies them into a
# scratch folder (the generator keeps the names it finds there), writes the presets over them and
# compares every file with the shipped one.
#   cmake -DGENERATOR=<presetgen> -DSOURCE=<repository root> -DWORK=<scratch folder> -P check.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB shipped ${SOURCE}/resources/presets/*.presets)
file(COPY ${shipped} DESTINATION ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK} ${SOURCE}/tools/presetgen/levels.txt RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "presetgen failed: ${result}")
endif()
list(LENGTH shipped count)
if(NOT count EQUAL 35)
    message(FATAL_ERROR "expected 35 batch files, found ${count}")
endif()
foreach(path IN LISTS shipped)
    get_filename_component(name ${path} NAME)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${path} ${WORK}/${name} RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "${name} differs from the generator's output")
    endif()
endforeach()
