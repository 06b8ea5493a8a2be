#pragma once

#include <string>

#include "image/image_errors.h"
#include "util/error.h"

namespace pagefold {

// Runs `save`, which writes an image to `path`; a writer's or reader's failure becomes
// "图像保存失败!" + path + its reason.
template <typename Save>
void SaveOrRaise(const std::string& path, Save&& save) {
  try {
    save();
  } catch (const ImageWriteError& error) {
    throw Error("图像保存失败!" + path + " " + error.what());
  } catch (const ImageReadError& error) {
    throw Error("图像保存失败!" + path + " " + error.what());
  }
}

}  // namespace pagefold
