# Sample analysis: the benchmark builds its sample with the test fixtures, and
# analyze_ts analyses a TS file as the Load TS File command does.
target_link_libraries(bench_analysis PRIVATE ts_fixtures)

add_executable(analyze_ts ${CMAKE_CURRENT_LIST_DIR}/analyze_ts.cpp)
target_link_libraries(analyze_ts PRIVATE varenholt_core)

# The section search: a crafted sample against a benign one of the same size.
target_link_libraries(bench_section_search PRIVATE ts_fixtures)
