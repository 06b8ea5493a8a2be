# Recognition: the time of a two-layer conversion against Tesseract's own searchable PDF of the
# same page (ocr_speed.sh; `cmake --build BUILD --target bench_ocr_speed` runs it).
add_custom_target(bench_ocr_speed
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/ocr_speed.sh ${PROJECT_BINARY_DIR}
  DEPENDS pagefold-cli
  USES_TERMINAL)

# The text layer against the page: words on their ink and in extraction order, beside Tesseract's
# own PDF. It shares the OCR tests' fixtures, so it is built with the tests.
if(TARGET pagefold_ocr_test_support)
  add_executable(bench_ocr_text_layer ocr_text_layer_bench.cpp)
  target_link_libraries(bench_ocr_text_layer PRIVATE pagefold_ocr_test_support)
  target_compile_definitions(bench_ocr_text_layer PRIVATE PAGEFOLD_CLI="$<TARGET_FILE:pagefold-cli>")
  add_dependencies(bench_ocr_text_layer pagefold-cli)
endif()
