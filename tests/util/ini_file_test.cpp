/*
 * Tests IniFile on files in a temporary folder. It checks defaults for a missing file or key, and
 * section and key names matched without regard to case. It checks values written with CR LF line
 * ends, existing lines kept and rewritten in place, and writes that replace the whole file rather
 * than editing it.
 */
#include "util/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(IniFile, MissingFileOrKeyGivesDefault) {
  ScopedTempDir dir;
  const IniFile ini(dir.File("none.ini"));
  EXPECT_EQ(ini.ReadString("Form1", "e_ext", "*.tif"), "*.tif");
  EXPECT_EQ(ini.ReadInteger("Form1", "SpinEdit1", 15), 15);
  EXPECT_TRUE(ini.ReadBool("Form1", "ck_tif", true));
}

TEST(IniFile, WriteCreatesFileAndReadsBackIgnoringCase) {
  ScopedTempDir dir;
  IniFile ini(dir.File("pagefold.ini"));
  ini.WriteString("Form1", "e_ext", "*.tif;*.jpg");
  ini.WriteInteger("Form1", "SpinEdit1", 20);
  ini.WriteBool("Other", "ck_tif", false);
  EXPECT_EQ(ini.ReadString("FORM1", "E_EXT", ""), "*.tif;*.jpg");
  EXPECT_EQ(ini.ReadInteger("form1", "spinedit1", 0), 20);
  EXPECT_FALSE(ini.ReadBool("other", "CK_TIF", true));
  // Sections appear in the order they were first written, and a bool is written as 0 or 1.
  EXPECT_EQ(ReadFileBytes(ini.Path()),
            "[Form1]\r\ne_ext=*.tif;*.jpg\r\nSpinEdit1=20\r\n[Other]\r\nck_tif=0\r\n");
}

TEST(IniFile, RewritesAnExistingKeyInPlaceAndKeepsOtherLines) {
  ScopedTempDir dir;
  const std::string path = dir.File("QxStoreFile.ini");
  WriteFileBytes(path, "; note\r\n[pdflib.so]\r\nver=1\r\n\r\n[jbig2]\r\nver = 2 \r\n");
  IniFile ini(path);
  // The matching line is rewritten with the key as given to this write, "VER" here, while the
  // comment, the blank line and "ver = 2 " stay as they are; a new key goes at the end of its
  // section.
  ini.WriteString("PDFLIB.SO", "VER", "3");
  ini.WriteString("jbig2", "extra", "x");
  // Blanks around the key and the value are dropped when reading.
  EXPECT_EQ(ini.ReadString("jbig2", "ver", ""), "2");
  EXPECT_EQ(ReadFileBytes(path),
            "; note\r\n[pdflib.so]\r\nVER=3\r\n\r\n[jbig2]\r\nver = 2 \r\nextra=x\r\n");
}

TEST(IniFile, AWriteReplacesTheWholeFileAtOnce) {
  ScopedTempDir dir;
  const std::string path = dir.File("pagefold.ini");
  WriteFileBytes(path, "[Form1]\r\nleft=0\r\n");
  // A reader that opened the file before the write still reads it whole.
  std::ifstream reader(path, std::ios::binary);
  // The reader opened the old file before this write and still reads the old content, so the new
  // content went to a different file put in its place; the listing below shows only that one file
  // remains.
  IniFile(path).WriteString("Folders", "LastPdfFolder", "/data/pdf/");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "[Form1]\r\nleft=0\r\n");
  EXPECT_EQ(ReadFileBytes(path), "[Form1]\r\nleft=0\r\n[Folders]\r\nLastPdfFolder=/data/pdf/\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
      << "no temporary file is left beside it";
}

TEST(IniFile, NonNumericIntegerGivesDefault) {
  ScopedTempDir dir;
  const std::string path = dir.File("a.ini");
  // LF-only line ends are read as well; trailing non-digits make the integer fall back to the
  // default, and surrounding double quotes are removed from a string.
  WriteFileBytes(path, "[s]\nk=12x\nq=\"quoted\"\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("s", "k", 7), 7);
  EXPECT_EQ(ini.ReadString("s", "q", ""), "quoted");
}

}  // namespace
}  // namespace pagefold
