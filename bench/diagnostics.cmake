# The Diagnostics cycles run long against the device emulator: the resident
# memory each tick adds.
add_executable(diagnostics_memory ${CMAKE_CURRENT_LIST_DIR}/diagnostics_memory.cpp)
target_include_directories(diagnostics_memory PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(diagnostics_memory PRIVATE VARENHOLT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(diagnostics_memory PRIVATE varenholt_forms device_emulator)
