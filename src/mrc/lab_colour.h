#pragma once

#include <cstdint>

namespace pagefold::mrc {

// A colour in CIE L*a*b* (D65 white): distances in it follow how different colours look.
struct Lab {
  float l = 0;
  float a = 0;
  float b = 0;
};

// The L*a*b* colour of an sRGB pixel.
Lab LabOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The CIE76 colour difference: the distance in L*a*b*. About 2 is just visible side by side.
float DeltaE76(const Lab& one, const Lab& other);

}  // namespace pagefold::mrc
