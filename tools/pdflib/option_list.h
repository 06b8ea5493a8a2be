#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagefold::pdflib {

// An option list such as "adjustpage dpi=300 fitmethod=meet" or "boxsize={595 842}".
// Options are separated by blanks; each is "key=value", "key={value with blanks}" or a bare
// "key", which means key=true. Keys are case-insensitive; a key given twice keeps the last value.
class OptionList {
 public:
  // Throws PdfError for unbalanced braces or an empty key.
  explicit OptionList(std::string_view text);

  // Throws PdfError naming the first key that is not among the allowed ones.
  void AllowOnly(std::initializer_list<std::string_view> keys) const;

  bool Has(std::string_view key) const;
  bool GetBool(std::string_view key, bool fallback) const;
  // One or more blank-separated finite numbers with a full stop as decimal separator, whatever
  // the locale; throws when a value is not such a number.
  std::optional<std::vector<double>> GetNumbers(std::string_view key) const;
  // The value lowercased.
  std::optional<std::string> GetKeyword(std::string_view key) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace pagefold::pdflib
