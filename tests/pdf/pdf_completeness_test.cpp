/*
 * Builds two small one-page PDFs in memory, one ending in a cross-reference table with a trailer
 * and one ending in a cross-reference stream, and checks PdfIsComplete's verdict on each after one
 * change to its bytes. ObjectsOfOnePage writes the shared header and three objects and records
 * their byte offsets. TableDocument and StreamDocument turn those offsets into cross-reference
 * entries and the startxref value. CutAt, Replaced and OffsetMoved each take the finished bytes
 * and return a changed copy, so every case starts from an untouched document. A last test has qpdf
 * check the hand-built files and rewrite the table document, then requires every whole rewriting
 * to be complete and every cut one not.
 */
#include "pdf/pdf_completeness.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Zero-pads an offset to the ten digits a table entry needs, so 15 becomes 0000000015; offsets
// must have at most ten digits.
std::string TenDigits(std::size_t offset) {
  const std::string digits = std::to_string(offset);
  return std::string(10 - digits.size(), '0') + digits;
}

// Catalog, page tree and page: the objects every document before its cross-references.
std::string ObjectsOfOnePage(std::vector<std::size_t>& offsets) {
  // The header is 15 bytes: 9 for the version line and 6 for the second comment line. So the
  // catalog's offset is 15, the value entry_beyond_the_file looks for in the table.
  std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  const char* const bodies[] = {"<</Type/Catalog/Pages 2 0 R>>",
                                "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>"};
  for (const char* body : bodies) {
    // The offset is taken before the object is appended. offsets.size() after the push gives the
    // object number, so the objects are numbered 1, 2 and 3 in order, and each offset lines up
    // with its entry.
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  return pdf;
}

// Cross-reference table and trailer (ISO 32000-1, 7.5.4 and 7.5.5).
std::string TableDocument() {
  std::vector<std::size_t> offsets;
  std::string pdf = ObjectsOfOnePage(offsets);
  // The table starts right after the third object, and this offset is what startxref must name.
  const std::size_t xref = pdf.size();
  // One subsection of four entries, object 0 being the free head entry. Each entry line is exactly
  // 20 bytes including its trailing space and newline. So cut_inside_the_table's +30 (9 bytes of
  // "xref\n0 4\n" plus 20 for the free entry, plus 1) lands one byte into the catalog's entry.
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    pdf += TenDigits(offset) + " 00000 n \n";
  }
  pdf += "trailer\n<</Size 4/Root 1 0 R/ID[<0A1B><0A1B>]>>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return pdf;
}

// A cross-reference stream holding the trailer's entries (7.5.8), its data uncompressed.
std::string StreamDocument() {
  std::vector<std::size_t> offsets;
  std::string pdf = ObjectsOfOnePage(offsets);
  // The stream object's own offset is recorded too, so it gets entry 4, and its offset is the last
  // one, which startxref names.
  offsets.push_back(pdf.size());
  // Entry 0 is free with generation 65535. With /W [1 4 2] every entry is seven bytes.
  std::string data = {0, 0, 0, 0, 0, '\xFF', '\xFF'};  // /W [1 4 2]: type, offset, generation
  for (const std::size_t offset : offsets) {
    // Only the low two of the four offset bytes are filled, which holds for offsets below 65536,
    // and the generation is zero. For example, offset 15 gives the bytes 1, 0, 0, 0, 15, 0, 0.
    data += {1, 0, 0, static_cast<char>(offset >> 8), static_cast<char>(offset & 0xFF), 0, 0};
  }
  // /Size 5 counts objects 0 to 4. /Length is the raw data size because no filter is named. /Root
  // sits in the stream dictionary, since this form has no trailer keyword.
  pdf += "4 0 obj\n<</Type/XRef/Size 5/Root 1 0 R/W[1 4 2]/Length " + std::to_string(data.size()) +
         ">>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(offsets.back()) + "\n%%EOF\n";
  return pdf;
}

// Keeps the first end bytes; substr keeps the whole text when end is npos or past the size.
std::string CutAt(const std::string& pdf, std::size_t end) {
  return pdf.substr(0, end);
}

std::string Replaced(std::string pdf, const std::string& from, const std::string& to) {
  // Only the last occurrence of the pattern is changed.
  const std::size_t at = pdf.rfind(from);
  if (at == std::string::npos) {
    // A pattern that no longer occurs fails the test here, instead of letting an undamaged
    // document through a case meant to damage it.
    ADD_FAILURE() << "the document has no " << from;
    return pdf;
  }
  return pdf.replace(at, from.size(), to);
}

// The startxref offset moved by `delta`.
std::string OffsetMoved(const std::string& pdf, int delta) {
  // 10 is the length of "startxref\n", so start is the offset's first digit. For example, an
  // offset of 200 moved by -1 is written back as 199.
  const std::size_t start = pdf.rfind("startxref\n") + 10;
  const std::size_t end = pdf.find('\n', start);
  const long offset = std::stol(pdf.substr(start, end - start)) + delta;
  return pdf.substr(0, start) + std::to_string(offset) + pdf.substr(end);
}

// One damaged-document case: which document it starts from, the change made to its bytes, and the
// verdict PdfIsComplete must give.
struct CompletenessCase {
  const char* label;
  bool stream;                                // the cross-reference stream document, not the table
  std::string (*change)(const std::string&);  // what happened to the written document
  bool complete;
};

// Names the case by its label in gtest's output instead of printing its fields.
void PrintTo(const CompletenessCase& c, std::ostream* out) {
  *out << c.label;
}

class PdfCompleteness : public ::testing::TestWithParam<CompletenessCase> {};

// Each case writes its changed document to a.pdf and compares PdfIsComplete's answer with the
// expected one.
TEST_P(PdfCompleteness, TellsAFinishedDocumentFromOneCutShort) {
  const CompletenessCase& c = GetParam();
  ScopedTempDir dir;
  WriteFileBytes(dir.File("a.pdf"), c.change(c.stream ? StreamDocument() : TableDocument()));
  EXPECT_EQ(PdfIsComplete(dir.File("a.pdf")), c.complete);
}

using Pdf = const std::string&;

// Only the two untouched documents and one with extra line ends after %%EOF count as complete.
// Every other case damages the end marker, startxref, the trailer or stream dictionary, the table
// or stream data, or an offset, or adds bytes after the marker. Cutting 3 bytes from the table
// document leaves "%%E", while cutting 6 from the stream document removes the whole "%%EOF\n".
INSTANTIATE_TEST_SUITE_P(
    Cuts, PdfCompleteness,
    ::testing::Values(
        CompletenessCase{"table_whole", false, [](Pdf p) { return p; }, true},
        CompletenessCase{"stream_whole", true, [](Pdf p) { return p; }, true},
        CompletenessCase{"line_ends_after_the_marker", false, [](Pdf p) { return p + "\r\n\n"; },
                         true},
        CompletenessCase{"table_without_eof_marker", false,
                         [](Pdf p) { return CutAt(p, p.size() - 3); }, false},
        CompletenessCase{"stream_without_eof_marker", true,
                         [](Pdf p) { return CutAt(p, p.size() - 6); }, false},
        CompletenessCase{"table_without_startxref", false,
                         [](Pdf p) { return CutAt(p, p.rfind("startxref")) + "%%EOF\n"; }, false},
        CompletenessCase{"stream_without_startxref", true,
                         [](Pdf p) { return CutAt(p, p.rfind("startxref")) + "%%EOF\n"; }, false},
        CompletenessCase{"cut_inside_the_trailer", false,
                         [](Pdf p) { return CutAt(p, p.rfind("/Root")); }, false},
        CompletenessCase{"cut_before_the_trailer", false,
                         [](Pdf p) { return CutAt(p, p.rfind("trailer")); }, false},
        CompletenessCase{"cut_inside_the_table", false,
                         [](Pdf p) { return CutAt(p, p.rfind("xref\n0 4") + 30); }, false},
        CompletenessCase{"cut_inside_the_stream", true,
                         [](Pdf p) { return CutAt(p, p.rfind("stream\n") + 12); }, false},
        CompletenessCase{"table_missing_trailer", false,
                         [](Pdf p) {
                           // Removes the trailer keyword and dictionary, so startxref still points
                           // at a table that no trailer follows.
                           return Replaced(p, "trailer\n<</Size 4/Root 1 0 R/ID[<0A1B><0A1B>]>>\n",
                                           "");
                         },
                         false},
        CompletenessCase{"table_offset_one_late", false, [](Pdf p) { return OffsetMoved(p, 1); },
                         false},
        CompletenessCase{"table_offset_one_early", false, [](Pdf p) { return OffsetMoved(p, -1); },
                         false},
        CompletenessCase{"stream_offset_one_early", true, [](Pdf p) { return OffsetMoved(p, -1); },
                         false},
        CompletenessCase{"offset_past_the_end", false, [](Pdf p) { return OffsetMoved(p, 100000); },
                         false},
        CompletenessCase{"trailer_without_root", false,
                         [](Pdf p) { return Replaced(p, "/Root 1 0 R", "/Rooted 1 0 R"); }, false},
        CompletenessCase{"root_not_a_reference", true,
                         [](Pdf p) { return Replaced(p, "/Root 1 0 R", "/Root 1 0 Q"); }, false},
        CompletenessCase{"size_below_the_table", false,
                         [](Pdf p) { return Replaced(p, "/Size 4", "/Size 3"); }, false},
        CompletenessCase{"stream_without_size", true,
                         [](Pdf p) { return Replaced(p, "/Size 5", ""); }, false},
        CompletenessCase{"stream_not_of_type_xref", true,
                         [](Pdf p) { return Replaced(p, "/Type/XRef", "/Type/XObject"); }, false},
        CompletenessCase{
            "entry_beyond_the_file", false,
            [](Pdf p) { return Replaced(p, "0000000015 00000 n", "9000000015 00000 n"); }, false},
        CompletenessCase{"something_appended", false, [](Pdf p) { return p + "3 0 obj\n<<"; },
                         false},
        CompletenessCase{"not_a_pdf", false, [](Pdf p) { return "%!PS" + p.substr(4); }, false},
        CompletenessCase{"empty", false, [](Pdf) { return std::string(); }, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A path that does not exist and a path naming a folder both give false.
TEST(PdfCompletenessOfMissingFiles, IsFalse) {
  ScopedTempDir dir;
  EXPECT_FALSE(PdfIsComplete(dir.File("none.pdf")));
  EXPECT_FALSE(PdfIsComplete(dir.Path().string()));
}

// The documents above are sound as qpdf reads them, and so are qpdf's own rewritings of them:
// with a cross-reference stream, and linearized; cut anywhere, none of them is complete.
TEST(PdfCompletenessWithQpdf, AgreesOnWholeDocumentsAndRefusesCutOnes) {
  if (!testing::HaveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf is not installed";
  }
  ScopedTempDir dir;
  WriteFileBytes(dir.File("table.pdf"), TableDocument());
  WriteFileBytes(dir.File("stream.pdf"), StreamDocument());
  for (const char* name : {"table.pdf", "stream.pdf"}) {
    const auto check = testing::RunCommand({"qpdf", "--check", dir.File(name)});
    EXPECT_EQ(check.exitCode, 0) << name << "\n" << check.output;
  }
  // qpdf rewrites the table document with object streams, linearized, and in its QDF form; every
  // output must count as complete.
  const std::vector<std::vector<std::string>> rewritings = {
      {"--object-streams=generate"}, {"--linearize"}, {"--qdf"}};
  for (const std::vector<std::string>& options : rewritings) {
    std::vector<std::string> argv = {"qpdf", dir.File("table.pdf"), dir.File("out.pdf")};
    // The options go right after the program name, before the input and output files.
    argv.insert(argv.begin() + 1, options.begin(), options.end());
    ASSERT_EQ(testing::RunCommand(argv).exitCode, 0) << options[0];
    const std::string whole = testing::ReadFileBytes(dir.File("out.pdf"));
    EXPECT_TRUE(PdfIsComplete(dir.File("out.pdf"))) << options[0];
    // Cuts at a quarter, at half, 40 bytes short and 7 bytes short of the end; all of them must be
    // judged incomplete.
    for (const std::size_t kept :
         {whole.size() / 4, whole.size() / 2, whole.size() - 40, whole.size() - 7}) {
      WriteFileBytes(dir.File("cut.pdf"), whole.substr(0, kept));
      EXPECT_FALSE(PdfIsComplete(dir.File("cut.pdf"))) << options[0] << " cut at " << kept;
    }
  }
}

}  // namespace
}  // namespace pagefold
