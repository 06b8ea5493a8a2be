# cmake -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name> -P embed_bytes.cmake
# Writes a C++ source whose function pagefold::<name>() returns the file's bytes.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
       bytes "${bytes}")
file(WRITE ${OUTPUT}
     "// Generated from ${INPUT}.\n#include <cstdint>\n#include <span>\n\n"
     "namespace pagefold {\nnamespace {\n\nconstexpr std::uint8_t kBytes[] = {\n${bytes}};\n\n"
     "}  // namespace\n\nstd::span<const std::uint8_t> ${FUNCTION}() {\n  return kBytes;\n}\n\n"
     "}  // namespace pagefold\n")
