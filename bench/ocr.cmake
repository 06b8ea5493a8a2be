# Recognition: the time of a two-layer conversion against Tesseract's own searchable PDF of the
# same page (ocr_speed.sh; `cmake --build BUILD --target bench_ocr_speed` runs it).
add_custom_target(bench_ocr_speed
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/ocr_speed.sh ${PROJECT_BINARY_DIR}
  DEPENDS pagefold-cli
  USES_TERMINAL)
