# What `cmake --install` puts beside the programs, and the Debian package that cpack makes of
# it. The carried tools (PDF library, JBIG2 encoder, OCR helper) travel inside the programs and
# are written out per user at run time, so they are not installed themselves.
include(GNUInstallDirs)

# Debian keeps manual pages compressed.
set(PAGEFOLD_MAN_PAGE ${CMAKE_BINARY_DIR}/doc/pagefold-cli.1)
add_custom_command(
  OUTPUT ${PAGEFOLD_MAN_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/pagefold-cli.1 ${PAGEFOLD_MAN_PAGE}
  COMMAND gzip -9nf ${PAGEFOLD_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/pagefold-cli.1
  VERBATIM)
add_custom_target(pagefold_man_page ALL DEPENDS ${PAGEFOLD_MAN_PAGE}.gz)
install(FILES ${PAGEFOLD_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagefold)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "pagefold maintainers <maintainers@users.noreply.c-seed-e9042404.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of raster image files into compact PDFs")
set(CPACK_PACKAGE_DESCRIPTION
    "pagefold turns raster image files into compact PDFs, one PDF per image file and one page \
per frame. Each page is classed black-and-white, grey or colour and re-encoded as JBIG2 or \
CCITT G4, JPEG 2000 or JPEG. The package holds the desktop program pagefold and the \
command-line program pagefold-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Recognition needs the language data of its seven languages; the window's Song face comes from
# the CJK fonts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "tesseract-ocr-chi-sim, tesseract-ocr-chi-tra, tesseract-ocr-eng, tesseract-ocr-kor, \
tesseract-ocr-jpn, tesseract-ocr-rus, tesseract-ocr-fra, fonts-noto-cjk")
# The libraries of the carried tools are found at packaging time (cmake/deb-tool-depends.cmake);
# the window needs Qt's platform plugins, which no program links.
set(PAGEFOLD_CARRIED_TOOLS
    "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/jbig2;${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/pdflib.so;\
${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/qxocr")
set(PAGEFOLD_PROGRAMS "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/pagefold-cli")
set(PAGEFOLD_EXTRA_DEPENDS "")
if(PAGEFOLD_APP)
  string(APPEND PAGEFOLD_PROGRAMS ";${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/pagefold")
  set(PAGEFOLD_EXTRA_DEPENDS "qt6-qpa-plugins")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/deb-tool-depends.cmake.in
               ${CMAKE_BINARY_DIR}/deb-tool-depends.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/deb-tool-depends.cmake)
include(CPack)
