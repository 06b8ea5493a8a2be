#include "mrc/lab_colour.h"

#include <array>
#include <cmath>

namespace pagefold::mrc {
namespace {

// The linear light of each 8-bit sRGB level (IEC 61966-2-1).
const std::array<float, 256>& LinearLevels() {
  static const std::array<float, 256> levels = [] {
    std::array<float, 256> table{};
    for (int level = 0; level < 256; ++level) {
      const double v = level / 255.0;
      table[level] =
          static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return table;
  }();
  return levels;
}

// CIE's f(t) of the L*a*b* definition, with its linear part near black.
float LabCurve(float t) {
  constexpr float kEdge = 216.0F / 24389.0F;
  constexpr float kSlope = 24389.0F / 27.0F / 116.0F;
  return t > kEdge ? std::cbrt(t) : kSlope * t + 16.0F / 116.0F;
}

}  // namespace

Lab LabOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const auto& linear = LinearLevels();
  const float r = linear[red];
  const float g = linear[green];
  const float b = linear[blue];
  // sRGB to XYZ, each divided by the D65 white's own X, Y and Z.
  const float x = (0.4124564F * r + 0.3575761F * g + 0.1804375F * b) / 0.95047F;
  const float y = 0.2126729F * r + 0.7151522F * g + 0.0721750F * b;
  const float z = (0.0193339F * r + 0.1191920F * g + 0.9503041F * b) / 1.08883F;
  const float fx = LabCurve(x);
  const float fy = LabCurve(y);
  const float fz = LabCurve(z);
  return {116.0F * fy - 16.0F, 500.0F * (fx - fy), 200.0F * (fy - fz)};
}

float DeltaE76(const Lab& one, const Lab& other) {
  const float dl = one.l - other.l;
  const float da = one.a - other.a;
  const float db = one.b - other.b;
  return std::sqrt(dl * dl + da * da + db * db);
}

}  // namespace pagefold::mrc
