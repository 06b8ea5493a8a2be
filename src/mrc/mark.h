#pragma once

#include <cstdint>

#include "jbig2/leptonica_handles.h"

namespace pagefold::mrc {

// One connected piece of a page's ink that the layers keep: its pixels, placed at (x, y).
struct Mark {
  std::int32_t x = 0;
  std::int32_t y = 0;
  jbig2::PixPtr pix;
  std::uint32_t pixels = 0;
};

}  // namespace pagefold::mrc
