#pragma once

#include <cstddef>
#include <vector>

#include "jbig2/page_components.h"

namespace pagefold::jbig2 {

// A component after joining: the shape of one or more page components and which ones it holds.
struct JoinedComponent {
  Component component;
  std::vector<std::size_t> parts;
};

// Small marks just above a taller component (the dot of i and j, an accent, the dot of ";") join
// it as one shape. A line then codes one instance per letter instead of an extra strip of dots,
// and the letter is matched together with its mark.
std::vector<JoinedComponent> JoinMarks(std::vector<Component> components);

}  // namespace pagefold::jbig2
