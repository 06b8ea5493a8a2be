#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// Names for the cases of TEST_P tables, which GoogleTest allows letters, digits and '_' only.
namespace pagefold::testing {

// A file path made a test name: letters and digits kept, everything else '_'.
inline std::string TestNameOfPath(std::string_view path) {
  std::string name;
  for (char c : path) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

// Names each case of a table by its `name` field.
struct ParamName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

// Names each case of a table by its `path` field.
struct ParamPathName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return TestNameOfPath(info.param.path);
  }
};

}  // namespace pagefold::testing
