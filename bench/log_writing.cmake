# Bytes written to the log files by a batch run of 600 small images (log_writing.sh;
# `cmake --build BUILD --target bench_log_writing` runs it).
add_custom_target(bench_log_writing
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/log_writing.sh ${PROJECT_BINARY_DIR}
  DEPENDS pagefold-cli
  USES_TERMINAL)
