# The JBIG2 encoder: pages per second by stage (bench_jbig2) and sizes against CCITT G4
# (jbig2_size.sh).
add_executable(bench_jbig2 ${CMAKE_CURRENT_LIST_DIR}/jbig2_bench.cpp)
target_link_libraries(bench_jbig2 PRIVATE pagefold_jbig2enc benchmark::benchmark)
target_compile_definitions(bench_jbig2 PRIVATE
  PAGEFOLD_CORPUS_DIR="${PROJECT_SOURCE_DIR}/tests/corpus")
