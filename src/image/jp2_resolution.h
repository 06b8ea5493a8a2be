#pragma once

#include <optional>
#include <string>

#include "image/bitmap.h"

namespace pagefold {

// The resolution recorded in a JP2 file's header box: the capture resolution ('resc') when it
// is usable, else the default display resolution ('resd'). Nothing when the file records
// neither (raw code streams never do).
std::optional<Resolution> Jp2Resolution(const std::string& path);

}  // namespace pagefold
