# Receiver throughput: a load generator and the loss-free rate measurement
# (programs of their own: they measure a rate, not a timed loop).
add_executable(receiver_rate ${CMAKE_CURRENT_LIST_DIR}/receiver_rate.cpp)
target_include_directories(receiver_rate PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(receiver_rate PRIVATE UNDROSA_LIBRARY_PATH="$<TARGET_FILE:undrosa>")
target_link_libraries(receiver_rate PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(receiver_rate undrosa)

add_executable(receiver_loadgen ${CMAKE_CURRENT_LIST_DIR}/receiver_loadgen.cpp)
target_include_directories(receiver_loadgen PRIVATE ${CMAKE_SOURCE_DIR})
