#include "jbig2/generic_region_segment.h"

#include <algorithm>
#include <span>

#include "jbig2/byte_writer.h"
#include "jbig2/generic_region_coder.h"
#include "jbig2/segments.h"

namespace pagefold::jbig2 {

namespace {

// The sample: one band of rows in every eight. Coding it with every candidate costs most of a
// coding of the whole bitmap; on the corpus pages it chooses as well as one band in four.
constexpr std::int32_t kSampleBandRows = 64;
constexpr std::int32_t kBandsPerSampledBand = 8;

BilevelBitmap SampleRows(const BilevelBitmap& page) {
  std::int32_t rows = 0;
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    rows += (y / kSampleBandRows) % kBandsPerSampledBand == 0 ? 1 : 0;
  }
  BilevelBitmap sample(page.Width(), rows);
  std::int32_t row = 0;
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    if ((y / kSampleBandRows) % kBandsPerSampledBand == 0) {
      std::ranges::copy(page.Row(y), sample.Row(row++).begin());
    }
  }
  return sample;
}

std::size_t CodedSize(const BilevelBitmap& bitmap, const GenericCoding& coding) {
  MqEncoder coder;
  GenericRegionCoder(coding).Encode(coder, bitmap);
  return coder.Finish().size();
}

// Bitmaps with fewer rows are tried whole.
constexpr std::int32_t kSampledFromRows = 4 * kSampleBandRows;

// Template 0 sees the most and wins on most pages; the smaller templates learn faster and can win
// on small regions and on speckle. The single adaptive pixel of templates 1 to 3 sits where T.88
// puts it nominally.
const GenericCoding kCandidateCodings[] = {
    {0, kPageAdaptivePixels, false},       {0, kDenseTextAdaptivePixels, false},
    {0, kNominalAdaptivePixels, false},    {1, {3, -1, 0, 0, 0, 0, 0, 0}, false},
    {2, {2, -1, 0, 0, 0, 0, 0, 0}, false}, {3, {2, -1, 0, 0, 0, 0, 0, 0}, false},
};

}  // namespace

GenericCoding ChooseGenericCoding(const BilevelBitmap& bitmap) {
  const BilevelBitmap sampled =
      bitmap.Height() >= kSampledFromRows ? SampleRows(bitmap) : BilevelBitmap();
  const BilevelBitmap& sample = bitmap.Height() >= kSampledFromRows ? sampled : bitmap;
  GenericCoding best = kCandidateCodings[0];
  std::size_t bestSize = CodedSize(sample, best);
  for (const GenericCoding& candidate : std::span(kCandidateCodings).subspan(1)) {
    const std::size_t size = CodedSize(sample, candidate);
    if (size < bestSize) {
      best = candidate;
      bestSize = size;
    }
  }
  const GenericCoding predicted = TypicalPredictionCandidate(best);
  return CodedSize(sample, predicted) < bestSize ? predicted : best;
}

// pdf.js numbers the template pixels by their position instead of as T.88 does; the two agree
// only with the adaptive pixels at their nominal places, and typical prediction's pseudo-pixel
// context depends on the numbering, so pdf.js draws typical prediction with other adaptive
// pixels wrongly.
GenericCoding TypicalPredictionCandidate(const GenericCoding& coding) {
  GenericCoding nominal = coding;
  nominal.adaptive = coding.templateNumber == 0   ? kNominalAdaptivePixels
                     : coding.templateNumber == 1 ? AdaptivePixels{3, -1, 0, 0, 0, 0, 0, 0}
                                                  : AdaptivePixels{2, -1, 0, 0, 0, 0, 0, 0};
  nominal.typicalPrediction = true;
  return nominal;
}

std::vector<std::uint8_t> GenericRegionData(const BilevelBitmap& bitmap, std::uint32_t x,
                                            std::uint32_t y, const AdaptivePixels& adaptive) {
  return GenericRegionData(bitmap, x, y, GenericCoding{0, adaptive, false});
}

std::vector<std::uint8_t> GenericRegionData(const BilevelBitmap& bitmap, std::uint32_t x,
                                            std::uint32_t y, const GenericCoding& coding) {
  ByteWriter out;
  WriteRegionInformation(out, {static_cast<std::uint32_t>(bitmap.Width()),
                               static_cast<std::uint32_t>(bitmap.Height()), x, y});
  // Flags (7.4.6.2): MMR 0, GBTEMPLATE in bits 1-2, TPGDON in bit 3.
  out.U8(static_cast<std::uint8_t>((coding.templateNumber << 1) |
                                   (coding.typicalPrediction ? 0x08 : 0)));
  const std::size_t adaptiveBytes = coding.templateNumber == 0 ? 8 : 2;
  for (std::size_t i = 0; i < adaptiveBytes; ++i) {
    out.S8(coding.adaptive[i]);
  }
  MqEncoder coder;
  GenericRegionCoder regionCoder(coding);
  regionCoder.Encode(coder, bitmap);
  out.Bytes(coder.Finish());
  return out.Take();
}

}  // namespace pagefold::jbig2
