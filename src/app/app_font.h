#pragma once

#include <QFont>

namespace pagefold::app {

// The font of every window: "宋体" where it is installed, else the Song-style Noto Serif CJK SC,
// 13 pixels high.
QFont SongFont();

}  // namespace pagefold::app
