#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jbig2/integer_encoder.h"
#include "jbig2/mq_encoder.h"

namespace pagefold::jbig2 {
namespace {

// T.88 Annex H.2: 256 bits coded in one context and the coded bytes the standard gives for them.
TEST(MqEncoderTest, CodesTheStandardsTestSequence) {
  const std::vector<std::uint8_t> input = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0,
                                           0x03, 0x52, 0x87, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA,
                                           0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7, 0x9E, 0xF6,
                                           0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
  const std::vector<std::uint8_t> expected = {
      0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00, 0x00, 0x41, 0x0D, 0xBB,
      0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
  MqEncoder coder;
  MqContext context;
  for (std::uint8_t byte : input) {
    for (int bit = 7; bit >= 0; --bit) {
      coder.Encode(context, (byte >> bit) & 1);
    }
  }
  EXPECT_EQ(coder.Finish(), expected);
}

// Runs of equal bits cost one step per renormalisation; the bytes must stay those of coding the
// bits one by one, through state changes, MPS switches and carries.
TEST(MqEncoderTest, RunsCodeAsTheSameBitsOneByOne) {
  struct Run {
    int bit;
    std::uint32_t count;
  };
  const std::vector<std::vector<Run>> cases = {
      {{0, 1}},
      {{0, 100000}},
      {{1, 5}, {0, 70000}, {1, 1}, {0, 3}},
      {{1, 40}, {0, 2}, {1, 9000}},
      {{0, 17}, {1, 1}, {0, 250000}, {1, 2}, {0, 999}, {1, 1}, {0, 65536}}};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    MqEncoder byRun;
    MqEncoder byBit;
    MqContext runContext;
    MqContext bitContext;
    MqContext runOther;
    MqContext bitOther;
    for (const Run& run : cases[c]) {
      byRun.EncodeRun(runContext, run.bit, run.count);
      for (std::uint32_t i = 0; i < run.count; ++i) {
        byBit.Encode(bitContext, run.bit);
      }
      // A bit in another context between runs moves A off its run-end value.
      byRun.Encode(runOther, 1);
      byBit.Encode(bitOther, 1);
    }
    EXPECT_EQ(byRun.Finish(), byBit.Finish()) << "case " << c;
  }
}

TEST(MqEncoderTest, EmptyInputStillEndsWithTheMarker) {
  MqEncoder coder;
  const std::vector<std::uint8_t> coded = coder.Finish();
  ASSERT_GE(coded.size(), 2u);
  EXPECT_EQ(coded[coded.size() - 2], 0xFF);
  EXPECT_EQ(coded.back(), 0xAC);
}

struct CodeLengthCase {
  std::uint32_t symbols;  // SBNUMSYMS
  int bits;               // SBSYMCODELEN = ceil(log2(SBNUMSYMS))
};

class SymbolCodeLengthTest : public ::testing::TestWithParam<CodeLengthCase> {};

TEST_P(SymbolCodeLengthTest, IsTheCeilingOfTheBinaryLogarithm) {
  EXPECT_EQ(SymbolCodeLength(GetParam().symbols), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(Counts, SymbolCodeLengthTest,
                         ::testing::Values(CodeLengthCase{1, 0}, CodeLengthCase{2, 1},
                                           CodeLengthCase{3, 2}, CodeLengthCase{4, 2},
                                           CodeLengthCase{5, 3}, CodeLengthCase{256, 8},
                                           CodeLengthCase{257, 9}));

// The integer coder's output is checked bit for bit by jbig2dec in the symbol mode tests (every
// coordinate, width and height passes through it); here: values of every range give distinct
// codes and the out-of-band value differs from zero.
TEST(IntegerEncoderTest, DistinctValuesGiveDistinctCodes) {
  const std::vector<std::int32_t> values = {0,  3,   -3,  4,    19,   20,     83,
                                            84, 339, 340, 4435, 4436, 100000, -100000};
  std::vector<std::vector<std::uint8_t>> codes;
  for (std::int32_t value : values) {
    MqEncoder coder;
    IntegerEncoder integer;
    integer.Encode(coder, value);
    codes.push_back(coder.Finish());
  }
  MqEncoder oobCoder;
  IntegerEncoder oob;
  oob.EncodeOob(oobCoder);
  codes.push_back(oobCoder.Finish());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (std::size_t j = i + 1; j < codes.size(); ++j) {
      EXPECT_NE(codes[i], codes[j]) << "codes " << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace pagefold::jbig2
