# The PSI inserter program editor: a 2 MB and a 32 MB TS file loaded into
# the editor's grid (slices, model, first paint offscreen), with peak memory.
add_executable(psi_editor_load ${CMAKE_CURRENT_LIST_DIR}/psi_editor_load.cpp)
target_include_directories(psi_editor_load PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(psi_editor_load PRIVATE varenholt_forms)
