/*
 * Checks how a batch run picks its work. ShardOf and ImagesOfShard split images into K-of-N shards
 * by a digest of each image's path relative to the root, and ParseShard reads the "K/N" text.
 * ConvertedBefore, fed by RecordedPasses, decides whether a PDF from an earlier run can be left
 * alone. The shard tests build image lists under two roots and check that each image lands in
 * exactly one shard, and that images writing one PDF stay together. The resume tests write an
 * image, a small PDF and a pass log into a temporary folder, shift their times against each other,
 * and compare the verdict with a table.
 */
#include "batch/run_selection.h"

#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "batch/recorded_passes.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Nested folders, spaces, non-ASCII names, a dotfile and a folder name ending in a space; "A.TIF"
// differs from "a.tif" only in case.
const std::vector<std::string> kRelativePaths = {"a.tif",
                                                 "b.tif",
                                                 "2019/a.tif",
                                                 "2019/b.tif",
                                                 "2019/01/scan 1.jpg",
                                                 "2019/01/scan 2.jpg",
                                                 "档案/第1卷.tif",
                                                 "档案/第2卷.tif",
                                                 "A.TIF",
                                                 "x/y/z.png",
                                                 "x/y/z.bmp",
                                                 ".hidden.tif",
                                                 "trail /a.tif"};

// For each shard count, every relative path is placed once under each of two roots, so it must be
// seen exactly twice.
TEST(Shards, EveryPathFallsIntoExactlyOneShardWhateverTheRoot) {
  for (int count = 1; count <= 4; ++count) {
    std::map<std::string, int> seen;
    // The roots differ in length and one holds a space, so a shard that leaked anything of the
    // root would show up as a mismatch.
    for (const std::string root : {"/data/in/", "/mnt/other machine/scans/"}) {
      std::vector<std::string> images;
      for (const std::string& relative : kRelativePaths) {
        images.push_back(root + relative);
      }
      for (int index = 1; index <= count; ++index) {
        // Shard indices here are 1-based, while ShardOf returns a 0-based shard, hence the index -
        // 1 compared below.
        const std::vector<std::string> part = ImagesOfShard(images, root, {index, count});
        EXPECT_FALSE(part.empty()) << index << "/" << count;
        for (const std::string& image : part) {
          // Stripping the root lets both roots' copies of a path count under one key.
          const std::string relative = image.substr(root.size());
          ++seen[relative];
          EXPECT_EQ(ShardOf(relative, count), index - 1) << relative;
        }
      }
    }
    for (const std::string& relative : kRelativePaths) {
      EXPECT_EQ(seen[relative], 2) << relative << " in " << count << " shards, both roots";
    }
  }
}

// The split is FNV-1a of the PDF's path without ".pdf", in lower case, so it never changes
// between machines.
TEST(Shards, FollowTheFnv1aDigestOfThePdfPath) {
  // An empty path feeds no bytes to FNV-1a, so its digest is the start value alone; the shard is
  // the 64-bit digest modulo the count.
  EXPECT_EQ(ShardOf("", 1000), 14695981039346656037u % 1000);
  EXPECT_EQ(ShardOf("a", 1000), 0xaf63dc4c8601ec8cu % 1000);
  // The extension is dropped before hashing, so "a.tif" lands with "a".
  EXPECT_EQ(ShardOf("a.tif", 1000), 0xaf63dc4c8601ec8cu % 1000);
  EXPECT_EQ(ShardOf("foobar", 1000), 0x85944171f73967e8u % 1000);
  // Lower-casing makes "2019/A.TIF" hash as "2019/a".
  EXPECT_EQ(ShardOf("2019/A.TIF", 1000), 0x2b72ab5597fdcbe9u % 1000);
  // With one shard, any path gets shard 0.
  EXPECT_EQ(ShardOf("x/y/z.png", 1), 0);
}

// Images that write one PDF: the same name with another extension or in other ASCII case.
const std::vector<std::pair<std::string, std::string>> kSamePdf = {
    {"scan.2019.tif", "scan.2019.jpg"},
    {"2019/01/scan 1.jpg", "2019/01/SCAN 1.tif"},
    {"Sub/a.tif", "sub/A.jpg"},
    {"档案/第1卷.tif", "档案/第1卷.JPG"},
    {"noext", "noext.png"},
    {"x/.tif", "x/.jpg"},
    {"trail /b.tif", "trail /b.bmp"},
    {"a.b.c.tif", "a.b.c.jpeg"},
};

// Each pair must share a shard, every image must appear exactly once, and every shard must get at
// least one pair.
TEST(Shards, KeepImagesThatWriteOnePdfTogetherAndEveryImageInOne) {
  std::vector<std::pair<std::string, std::string>> pairs = kSamePdf;
  // Eighty generated pairs, differing in extension or only in case, give enough distinct PDFs for
  // up to five shards to each get some.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "p" + std::to_string(i);
    pairs.emplace_back(name + ".tif", name + ".jpg");
    pairs.emplace_back("sub/" + name + ".tif", "sub/" + name + ".TIF");
  }
  const std::string root = "/data/in/";
  std::vector<std::string> images;
  for (const auto& [first, second] : pairs) {
    images.push_back(root + first);
    images.push_back(root + second);
  }
  for (int count = 2; count <= 5; ++count) {
    std::map<std::string, int> shardOf;
    std::map<std::string, int> times;
    for (int index = 1; index <= count; ++index) {
      for (const std::string& image : ImagesOfShard(images, root, {index, count})) {
        // times catches an image returned by two shards; shardOf alone would only keep the last
        // one.
        shardOf[image] = index;
        ++times[image];
      }
    }
    for (const std::string& image : images) {
      EXPECT_EQ(times[image], 1) << image << " in " << count << " shards";
    }
    std::set<int> used;
    for (const auto& [first, second] : pairs) {
      EXPECT_EQ(shardOf[root + first], shardOf[root + second])
          << first << " and " << second << " in " << count << " shards";
      used.insert(shardOf[root + first]);
    }
    // used collects the shard of each pair, so its size equals count only if no shard is left
    // empty.
    EXPECT_EQ(used.size(), static_cast<std::size_t>(count)) << "every shard has work";
  }
}

// index is empty when ParseShard must refuse the text, and count is then unused.
struct ShardTextCase {
  const char* text;
  std::optional<int> index;  // nothing when the text is refused
  int count;
};

class ShardText : public ::testing::TestWithParam<ShardTextCase> {};

// Accepted texts are two plain decimal integers joined by one slash, with 1 <= K <= N.
TEST_P(ShardText, IsKOfNWithOneAtMostKAtMostN) {
  const ShardTextCase& c = GetParam();
  const std::optional<Shard> shard = ParseShard(c.text);
  ASSERT_EQ(shard.has_value(), c.index.has_value()) << c.text;
  if (shard) {
    EXPECT_EQ(shard->index, *c.index);
    EXPECT_EQ(shard->count, c.count);
  }
}

// Refused forms include a zero or too-large K, a zero N, missing parts, letters, signs,
// surrounding spaces, decimals, a third part, and an N larger than a 32-bit int holds.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShardText,
    ::testing::Values(
        ShardTextCase{"1/1", 1, 1}, ShardTextCase{"2/3", 2, 3}, ShardTextCase{"3/3", 3, 3},
        ShardTextCase{"10/12", 10, 12}, ShardTextCase{"0/3", {}, 0}, ShardTextCase{"4/3", {}, 0},
        ShardTextCase{"1/0", {}, 0}, ShardTextCase{"", {}, 0}, ShardTextCase{"2", {}, 0},
        ShardTextCase{"/3", {}, 0}, ShardTextCase{"1/", {}, 0}, ShardTextCase{"a/b", {}, 0},
        ShardTextCase{"1/3/4", {}, 0}, ShardTextCase{"+1/3", {}, 0}, ShardTextCase{"-1/3", {}, 0},
        ShardTextCase{" 1/3", {}, 0}, ShardTextCase{"1/3 ", {}, 0}, ShardTextCase{"1.0/3", {}, 0},
        ShardTextCase{"1/99999999999", {}, 0}));

// A document written to its end, with a cross-reference table at the offset startxref gives.
std::string WholePdf() {
  // Each object's byte offset is taken before it is appended, so the cross-reference entries point
  // at the real starts; the catalog starts at 9, the length of the header line.
  std::string pdf = "%PDF-1.4\n";
  const std::size_t catalog = pdf.size();
  pdf += "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n";
  const std::size_t pages = pdf.size();
  pdf += "2 0 obj\n<</Type/Pages/Kids[]/Count 0>>\nendobj\n";
  const std::size_t xref = pdf.size();
  // Pads the offset to ten digits, so each entry is the fixed 20 bytes a cross-reference table
  // uses; offset 9 gives "0000000009 00000 n \n".
  const auto entry = [](std::size_t offset) {
    const std::string digits = std::to_string(offset);
    return std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  };
  // Object 0 is the free head entry; startxref carries the offset taken just before "xref" was
  // appended.
  pdf += "xref\n0 3\n0000000000 65535 f \n" + entry(catalog) + entry(pages) +
         "trailer\n<</Size 3/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// What the pass log of an earlier run says of the PDF.
enum class Record { None, PassedAtItsSize, PassedAtAnotherSize, NotPassed, Skipped };

// The pass log lines of `record` for `pdf`, `size` bytes long.
std::string PassLogOf(Record record, const std::string& pdf, std::uintmax_t size) {
  // The shared prefix of a conversion entry: the source image with a fixed size, then the PDF path
  // and the label of its size line.
  const std::string entry = "原图像:/in/a.tif\r\n 大小:9000\r\n转换后:" + pdf + "\r\n 大小:";
  switch (record) {
    case Record::None:
      // Only a folder header, so the log holds nothing about this PDF.
      return "处理目录:/in/\r\n";
    case Record::PassedAtItsSize:
      return entry + std::to_string(size) + "\r\n处理结果:合格\r\n----------\r\n";
    case Record::PassedAtAnotherSize:
      // One byte more than the file on disk, as if the PDF were replaced after it was logged.
      return entry + std::to_string(size + 1) + "\r\n处理结果:合格\r\n----------\r\n";
    case Record::NotPassed:
      return entry + std::to_string(size) + "\r\n处理结果:不合格\r\n----------\r\n";
    case Record::Skipped:
      // The line a resumed run writes for a PDF it left alone.
      return "已完成,跳过:" + pdf + "\r\n";
  }
  // Reached only for a value outside the enum.
  return "";
}

// All times are whole seconds relative to the image's modification time.
struct ResumeCase {
  const char* label;
  Record record;   // what the earlier run logged
  bool complete;   // the PDF is written to its end
  int pdfSeconds;  // its modification time, the image's being 0
  int logSeconds;  // when the log was last written
  bool convertedBefore;
};

class Resume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(Resume, TakesARecordedPassWithACompletePdfNewerThanItsImage) {
  const ResumeCase& c = GetParam();
  ScopedTempDir dir;
  const std::string pdf = WholePdf();
  WriteFileBytes(dir.File("a.tif"), "image");
  // Dropping the last 20 bytes cuts off the end of the document, so it is no longer written to its
  // end.
  WriteFileBytes(dir.File("a.pdf"), c.complete ? pdf : pdf.substr(0, pdf.size() - 20));
  const auto imageTime = std::filesystem::last_write_time(dir.File("a.tif"));
  std::filesystem::last_write_time(dir.File("a.pdf"),
                                   imageTime + std::chrono::seconds(c.pdfSeconds));
  struct stat pdfInfo {};
  ASSERT_EQ(stat(dir.File("a.pdf").c_str(), &pdfInfo), 0);
  // The log time keeps the PDF's nanoseconds and moves by the seconds between the two; with
  // pdfSeconds 1 and logSeconds 2, the log is one second newer than the PDF.
  timespec logWritten = pdfInfo.st_mtim;
  logWritten.tv_sec += c.logSeconds - c.pdfSeconds;
  RecordedPasses recorded;
  std::istringstream log(
      PassLogOf(c.record, dir.File("a.pdf"), std::filesystem::file_size(dir.File("a.pdf"))));
  recorded.AddLog(log, logWritten);
  EXPECT_EQ(ConvertedBefore(dir.File("a.tif"), dir.File("a.pdf"), recorded), c.convertedBefore);
}

// A PDF counts as done only when a pass or skip is recorded at its current size, it is complete,
// it is strictly newer than its image, and it is not newer than the log; "same_time" and
// "made_again_after_the_log" each break one of these.
INSTANTIATE_TEST_SUITE_P(
    Pdfs, Resume,
    ::testing::Values(
        ResumeCase{"newer", Record::PassedAtItsSize, true, 1, 2, true},
        ResumeCase{"newer_left_alone_before", Record::Skipped, true, 1, 2, true},
        ResumeCase{"logged_as_it_was_made", Record::PassedAtItsSize, true, 1, 1, true},
        ResumeCase{"same_time", Record::PassedAtItsSize, true, 0, 2, false},
        ResumeCase{"older", Record::PassedAtItsSize, true, -1, 2, false},
        ResumeCase{"newer_but_cut_short", Record::PassedAtItsSize, false, 1, 2, false},
        ResumeCase{"not_recorded", Record::None, true, 1, 2, false},
        ResumeCase{"not_passed", Record::NotPassed, true, 1, 2, false},
        ResumeCase{"replaced_since", Record::PassedAtAnotherSize, true, 1, 2, false},
        ResumeCase{"made_again_after_the_log", Record::PassedAtItsSize, true, 2, 1, false},
        ResumeCase{"made_again_after_it_was_left_alone", Record::Skipped, true, 2, 1, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Skip records are not enough when a file is missing: a.pdf does not exist, and b.pdf exists but
// its image b.tif was never written.
TEST(ResumeWithoutFiles, ConvertsAgain) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("a.tif"), "image");
  RecordedPasses recorded;
  std::istringstream log(PassLogOf(Record::Skipped, dir.File("a.pdf"), 0) +
                         PassLogOf(Record::Skipped, dir.File("b.pdf"), 0));
  // A log time at the largest time_t is never older than any PDF, which leaves the missing files
  // as the only reason to convert again.
  recorded.AddLog(log, {std::numeric_limits<time_t>::max(), 0});
  EXPECT_FALSE(ConvertedBefore(dir.File("a.tif"), dir.File("a.pdf"), recorded));
  WriteFileBytes(dir.File("b.pdf"), WholePdf());
  EXPECT_FALSE(ConvertedBefore(dir.File("b.tif"), dir.File("b.pdf"), recorded));
}

}  // namespace
}  // namespace pagefold
