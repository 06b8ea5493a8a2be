# One worker against one per core on a folder of mixed scans (parallel_batch.sh;
# `cmake --build BUILD --target bench_parallel_batch` runs it).
add_custom_target(bench_parallel_batch
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/parallel_batch.sh ${PROJECT_BINARY_DIR}
  DEPENDS pagefold-cli
  USES_TERMINAL)
