# The JBIG2 encoder: pages per second by stage (bench_jbig2), sizes against CCITT G4
# (jbig2_size.sh), and a document of several pages in one file against page by page
# (jbig2_pages.sh).
add_executable(bench_jbig2 ${CMAKE_CURRENT_LIST_DIR}/jbig2_bench.cpp)
target_link_libraries(bench_jbig2 PRIVATE pagefold_jbig2enc benchmark::benchmark)
target_compile_definitions(bench_jbig2 PRIVATE
  PAGEFOLD_CORPUS_DIR="${PROJECT_SOURCE_DIR}/tests/corpus")
