# The JPEG 2000 writer's peak memory per pixel of a large colour page (bench_jp2_memory), a
# plain program: one run, one figure.
add_executable(bench_jp2_memory ${CMAKE_CURRENT_LIST_DIR}/jp2_memory.cpp)
target_link_libraries(bench_jp2_memory PRIVATE pagefold_image)
