#include "store/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pagefold {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct DigestCase {
  std::string message;
  const char* digest;  // as published with FIPS 180-4's examples, or by sha256sum
};

class Sha256Vectors : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Vectors, MatchTheKnownDigests) {
  EXPECT_EQ(Sha256Hex(Bytes(GetParam().message)), GetParam().digest);
}

TEST_P(Sha256Vectors, FeedingInPiecesGivesTheSameDigest) {
  // Pieces of 7 bytes straddle every block boundary.
  Sha256 hash;
  const std::span<const std::uint8_t> bytes = Bytes(GetParam().message);
  for (std::size_t at = 0; at < bytes.size(); at += 7) {
    hash.Update(bytes.subspan(at, std::min<std::size_t>(7, bytes.size() - at)));
  }
  EXPECT_EQ(HexText(hash.Finish()), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Sha256Vectors,
    ::testing::Values(
        DigestCase{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block, so padding takes a second one.
        DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // 64 bytes: one whole block, the padding all in the next.
        DigestCase{std::string(64, 'a'),
                   "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        DigestCase{std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

}  // namespace
}  // namespace pagefold
