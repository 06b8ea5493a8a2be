#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_to_pdf.h"
#include "image/image_writers.h"
#include "store/deployment.h"
#include "support/bitmap_fixtures.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::HaveProgram;
using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

enum class Page { Bilevel, Grey, Colour };

// What is read from a converted PDF.
enum class Probe {
  Codec,            // the image's encoding and colour space, as `pdfimages -list` names them
  JpxBytes,         // the length of the JPEG 2000 stream
  JpegDcSteps,      // the DC quantiser of each table in the JPEG stream
  EncoderSwitches,  // the JBIG2 encoder's arguments before the input file
};

enum Relation {
  Exact,  // both readings are the ones given
  Same,   // the second option set reads as the first
  Grows,  // the second reading is several times the first
};

struct OptionCase {
  const char* name;
  Page page;
  Probe probe;
  ConversionOptions first;
  ConversionOptions second;
  Relation relation;
  const char* firstReading = "";
  const char* secondReading = "";
};

void PrintTo(const OptionCase& c, std::ostream* out) {
  *out << c.name;
}

// Detail in every area, so that the JPEG 2000 rate, not the content, sets the stream length.
Bitmap TexturedPage(Page page) {
  constexpr std::int32_t kWidth = 320;
  constexpr std::int32_t kHeight = 240;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(0, 80);
  if (page == Page::Grey) {
    GreyBitmap grey(kWidth, kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        grey.Row(y)[x] = static_cast<std::uint8_t>(60 + (x + y) / 8 + noise(random));
      }
    }
    return grey;
  }
  RgbBitmap colour(kWidth, kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    auto row = colour.Row(y);
    for (std::int32_t x = 0; x < kWidth; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x / 2 + noise(random));
      row[3 * x + 1] = static_cast<std::uint8_t>(y / 2 + noise(random));
      row[3 * x + 2] = static_cast<std::uint8_t>(90 + noise(random));
    }
  }
  return colour;
}

class OptionCodecs : public ::testing::TestWithParam<OptionCase> {
 protected:
  void SetUp() override {
    if (!HaveProgram("pdfimages")) {
      GTEST_SKIP() << "pdfimages is not installed";
    }
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    // Stands in for the encoder: notes its arguments, then lets the deployed encoder do the work.
    encoder_ = dir_.File("recording encoder");
    WriteFileBytes(encoder_, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments_ + "'\nexec '" +
                                 tools_.DeployJbig2Encoder() + "' \"$@\"\n");
    std::filesystem::permissions(encoder_, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }

  std::string WritePage(Page page) {
    if (page == Page::Bilevel) {
      const std::string bmp = dir_.File("page.bmp");
      WriteBilevelBmp(bmp, testing::PatternBilevel(301, 203), {150, 150});
      return bmp;
    }
    const std::string tiff = dir_.File("page.tif");
    WriteTiff(tiff, TexturedPage(page), {150, 150}, TiffCompression::Lzw, TiffWriteMode::NewFile);
    return tiff;
  }

  std::string Read(Probe probe, const std::string& source, const std::string& name,
                   const ConversionOptions& options) {
    const std::string pdf = dir_.File(name + ".pdf");
    std::filesystem::remove(arguments_);
    ConvertImageToPdf(tools_, encoder_, "", source, pdf, options, nullptr);
    switch (probe) {
      case Probe::Codec: {
        const auto list = RunCommand({"pdfimages", "-list", pdf});
        EXPECT_EQ(list.exitCode, 0) << list.output;
        // Below the header and its dashes: page num type width height color comp bpc enc ...
        const std::size_t dashes = list.output.find("\n---");
        std::istringstream words(list.output.substr(list.output.find('\n', dashes + 1) + 1));
        std::vector<std::string> row;
        for (std::string word; words >> word;) {
          row.push_back(word);
        }
        return row.size() > 8 ? row[8] + " " + row[5] : "no image";
      }
      case Probe::JpxBytes:
        return std::to_string(ExtractedStream(pdf, name, "jp2").size());
      case Probe::JpegDcSteps:
        return DcSteps(ExtractedStream(pdf, name, "jpg"));
      case Probe::EncoderSwitches: {
        std::istringstream lines(std::filesystem::exists(arguments_) ? ReadFileBytes(arguments_)
                                                                     : "");
        std::vector<std::string> arguments;
        for (std::string line; std::getline(lines, line);) {
          arguments.push_back(line);
        }
        std::string switches;
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
          switches += (i == 0 ? "" : " ") + arguments[i];
        }
        return switches;
      }
    }
    return "";
  }

  // The image stream of the PDF's only page, as pdfimages writes it out unchanged.
  std::string ExtractedStream(const std::string& pdf, const std::string& name,
                              const std::string& extension) {
    const auto run = RunCommand({"pdfimages", "-all", pdf, dir_.File(name)});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string file = dir_.File(name + "-000." + extension);
    EXPECT_TRUE(std::filesystem::exists(file)) << "no " << extension << " stream";
    return std::filesystem::exists(file) ? ReadFileBytes(file) : "";
  }

  // The first entry of every 8-bit quantisation table in the DQT segments, in table order.
  static std::string DcSteps(const std::string& jpeg) {
    std::string steps;
    std::size_t at = 2;  // after SOI
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
      const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
      const std::size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) |
                                 static_cast<unsigned char>(jpeg[at + 3]);
      if (marker == 0xDA) {
        break;  // start of scan: the tables are all before it
      }
      if (marker == 0xDB) {
        for (std::size_t table = at + 4; table + 65 <= at + 2 + length; table += 65) {
          steps += (steps.empty() ? "" : " ") +
                   std::to_string(static_cast<unsigned char>(jpeg[table + 1]));
        }
      }
      at += 2 + length;
    }
    return steps;
  }

  ScopedTempDir dir_;
  ToolDeployment tools_;
  std::string encoder_;
  const std::string arguments_ = dir_.File("encoder arguments");
};

// Each user option is seen in the page its codec wrote, and only in pages of its own class.
TEST_P(OptionCodecs, EachOptionReachesItsCodec) {
  const OptionCase& c = GetParam();
  const std::string source = WritePage(c.page);
  const std::string first = Read(c.probe, source, "first", c.first);
  const std::string second = Read(c.probe, source, "second", c.second);
  switch (c.relation) {
    case Exact:
      EXPECT_EQ(first, c.firstReading);
      EXPECT_EQ(second, c.secondReading);
      break;
    case Same:
      EXPECT_EQ(second, first);
      break;
    case Grows:
      EXPECT_GT(std::stoll(second), 4 * std::stoll(first)) << "from " << first;
      break;
  }
}

// libjpeg scales the standard tables, whose DC steps are 16 and 17, by 200 - 2q percent from
// quality 50 up and by 5000 / q percent below it.
const OptionCase kOptionCases[] = {
    {"GreyFactorSetsGreyPages", Page::Grey, Probe::JpxBytes, {}, {.GreyFactor = 30}, Grows},
    {"ColourFactorLeavesGreyPages", Page::Grey, Probe::JpxBytes, {}, {.ColourFactor = 150}, Same},
    {"ColourFactorSetsColourPages",
     Page::Colour,
     Probe::JpxBytes,
     {},
     {.ColourFactor = 150},
     Grows},
    {"GreyFactorLeavesColourPages", Page::Colour, Probe::JpxBytes, {}, {.GreyFactor = 30}, Same},
    {"JpegQualityScalesTheTables",
     Page::Colour,
     Probe::JpegDcSteps,
     {.JpegQuality = 75, .ColourAsJpeg2000 = false},
     {.JpegQuality = 20, .ColourAsJpeg2000 = false},
     Exact,
     "8 9",
     "40 43"},
    {"BwFactorSetsTheThreshold",
     Page::Bilevel,
     Probe::EncoderSwitches,
     {.BwFactor = 1},
     {.BwFactor = 500},
     Exact,
     "-t 0.4005 -s",
     "-t 0.65 -s"},
    {"BwAsJbig2ChoosesJbig2OverG4",
     Page::Bilevel,
     Probe::Codec,
     {},
     {.BwAsJbig2 = false},
     Exact,
     "jbig2 gray",
     "ccitt gray"},
    {"ColourAsJpeg2000ChoosesJpxOverJpeg",
     Page::Colour,
     Probe::Codec,
     {},
     {.ColourAsJpeg2000 = false},
     Exact,
     "jpx rgb",
     "jpeg rgb"},
    {"GreyPagesFollowColourAsJpeg2000",
     Page::Grey,
     Probe::Codec,
     {},
     {.ColourAsJpeg2000 = false},
     Exact,
     "jpx rgb",
     "jpeg rgb"},
    {"BwAsColourMakesBilevelPagesColour",
     Page::Bilevel,
     Probe::Codec,
     {},
     {.BwAsColour = true},
     Exact,
     "jbig2 gray",
     "jpx rgb"},
};

INSTANTIATE_TEST_SUITE_P(Options, OptionCodecs, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagefold
