# Layered grey and colour pages: sizes and Tesseract's reading of the rendered page against the
# plain pages and DjVu's layered coder (mrc_vs_djvu.sh runs bench_mrc_convert), and the colours of
# the marks of a map page (mrc_colours.sh runs bench_mrc_convert and bench_mrc_colours).
add_executable(bench_mrc_convert ${CMAKE_CURRENT_LIST_DIR}/mrc_convert.cpp)
target_link_libraries(bench_mrc_convert PRIVATE pagefold_engine pagefold_deployment)
# The measure is the layered page tests' own.
add_executable(bench_mrc_colours ${CMAKE_CURRENT_LIST_DIR}/mrc_colours.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/mrc/mark_colours.cpp)
target_include_directories(bench_mrc_colours PRIVATE ${PROJECT_SOURCE_DIR}/tests/mrc)
target_link_libraries(bench_mrc_colours PRIVATE pagefold_image pagefold_mrc)
