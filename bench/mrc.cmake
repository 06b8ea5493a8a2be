# Layered grey and colour pages: sizes and Tesseract's reading of the rendered page against the
# plain pages and DjVu's layered coder (mrc_vs_djvu.sh runs bench_mrc_convert).
add_executable(bench_mrc_convert ${CMAKE_CURRENT_LIST_DIR}/mrc_convert.cpp)
target_link_libraries(bench_mrc_convert PRIVATE pagefold_engine pagefold_deployment)
