# The factory preset files, embedded as binary data (namespace VSPresetData). The file order is
# part of the stored format: program indices follow it.
set(MURK_PRESET_FILE_NAMES
    VOCABULARY.txt
    000-waves.presets 001-presets-a.presets 002-presets-b.presets 003-arps.presets 004-seqs.presets
    005-bass.presets 006-pads.presets 007-leads.presets 008-keys.presets 009-plucks.presets
    010-textures.presets 011-fx.presets 012-perc.presets 013-bass-2.presets 014-pads-2.presets
    015-bigrack.presets 016-mad.presets 017-bigrack-2.presets 018-bigrack-3.presets
    019-bigrack-4.presets 020-bells.presets 021-leads-2.presets 022-bigrack-5.presets
    023-seqs-2.presets 024-arps-2.presets 025-textures-2.presets 026-keys-2.presets
    027-plucks-2.presets 028-perc-2.presets 029-fx-2.presets 030-bigrack-6.presets
    031-bells-2.presets 032-topup.presets 033-hollis-v.presets 034-dunmore.presets)
set(MURK_PRESET_FILES)
foreach(name IN LISTS MURK_PRESET_FILE_NAMES)
    if(EXISTS ${CMAKE_SOURCE_DIR}/resources/presets/${name})
        list(APPEND MURK_PRESET_FILES ${CMAKE_SOURCE_DIR}/resources/presets/${name})
    endif()
endforeach()
juce_add_binary_data(murk_preset_data
    HEADER_NAME VSPresetData.h
    NAMESPACE VSPresetData
    SOURCES ${MURK_PRESET_FILES})
set_target_properties(murk_preset_data PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(murk_core PUBLIC murk_preset_data)
