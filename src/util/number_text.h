#pragma once

#include <string>

namespace pagefold {

// The shortest general decimal form with at most `significantDigits` significant digits and a
// full stop as decimal separator: 215.9, 209.973333333333, 0.4005.
std::string FormatGeneral(double value, int significantDigits = 15);

}  // namespace pagefold
