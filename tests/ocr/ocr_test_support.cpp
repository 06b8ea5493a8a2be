/*
 * Provides helpers for the OCR tests that drive external programs: convert renders pages,
 * tesseract gives reference words, and pdftotext, qpdf and pdftoppm inspect the PDFs that are
 * produced. The outputs are parsed into BoxedWord lists or plain text. Recognised words are
 * matched to words taken from a PDF either by rebuilding runs of pieces until they equal each word
 * (TesseractTextWords, PairWords) or by a longest common subsequence (MeasureTextLayer). The
 * matches are then scored as fractions. Each command runs in its own ScopedTempDir, and its files
 * are read back before that folder goes away.
 */
#include "ocr_test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "store/deployment.h"
#include "util/utf.h"

namespace pagefold::testing {
namespace {

std::string Unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1)) {
      text.replace(at, std::string_view(entity).size(), character);
    }
  }
  return text;
}

// The length of the longest common subsequence of two sequences, and the pairs of indices it
// matches, in order.
template <typename T>
std::vector<std::pair<std::size_t, std::size_t>> CommonSubsequence(const std::vector<T>& a,
                                                                   const std::vector<T>& b) {
  // length[i][j] is the common-subsequence length of the suffixes a[i..] and b[j..], filled from
  // the end; the extra row and column stay 0.
  std::vector<std::vector<std::uint32_t>> length(a.size() + 1,
                                                 std::vector<std::uint32_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      length[i][j] =
          a[i] == b[j] ? length[i + 1][j + 1] + 1 : std::max(length[i + 1][j], length[i][j + 1]);
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  // Walks forward, taking a match or stepping past whichever element keeps the longer remainder;
  // for a = {x, y} and b = {y}, x is skipped and the pair (1, 0) is kept.
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] == b[j]) {
      pairs.emplace_back(i++, j++);
    } else if (length[i + 1][j] >= length[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

// Splits on any whitespace; empty or all-blank text gives no tokens.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::istringstream in(text);
  for (std::string token; in >> token;) {
    tokens.push_back(token);
  }
  return tokens;
}

// Placed when the horizontal overlap is at least 70% of the combined span and the extracted box's
// vertical centre lies within the ink box; for example, 0..10 against 2..10 gives 8 / 10 = 0.8.
bool PlacedOnInk(const BoxedWord& extracted, const BoxedWord& ink) {
  const double across = std::min(extracted.right, ink.right) - std::max(extracted.left, ink.left);
  const double span = std::max(extracted.right, ink.right) - std::min(extracted.left, ink.left);
  const double centre = (extracted.top + extracted.bottom) / 2;
  return span > 0 && across / span >= 0.7 && centre >= ink.top && centre <= ink.bottom;
}

// Level 5 rows of Tesseract's TSV output: the words in its reading order.
std::vector<BoxedWord> WordsOfTsv(const std::string& tsv) {
  std::istringstream rows(tsv);
  std::vector<BoxedWord> words;
  std::string row;
  // The first line holds the column names and is skipped.
  std::getline(rows, row);  // the column names
  while (std::getline(rows, row)) {
    std::vector<std::string> columns;
    std::istringstream fields(row);
    for (std::string field; std::getline(fields, field, '\t');) {
      columns.push_back(field);
    }
    // level 5 is a word; columns 6..9 its box, 11 its text
    if (columns.size() < 12 || columns[0] != "5" ||
        columns[11].find_first_not_of(" \t\r") == std::string::npos) {
      continue;
    }
    const double left = std::stod(columns[6]);
    const double top = std::stod(columns[7]);
    // TSV gives width and height, so right and bottom are left + width and top + height.
    words.push_back(
        {columns[11], left, top, left + std::stod(columns[8]), top + std::stod(columns[9])});
  }
  return words;
}

}  // namespace

const std::vector<LanguagePage>& LanguagePages() {
  // Built once on first call; each entry gives a name, a multi-line text, a font, the program's
  // language index and Tesseract's code, and only the Chinese page sets the final flag.
  static const std::vector<LanguagePage> pages = {
      {"English",
       "The history of printing begins with the woodblock, carved by hand and\n"
       "pressed onto paper or cloth. Movable type arrived much later and changed\n"
       "how books were made, sold and read. Printers in many cities learned the\n"
       "new craft quickly, and within fifty years presses were working across the\n"
       "continent. Today a scanned page becomes searchable text when a recogniser\n"
       "reads its words and places them, invisible, over the picture of the page.",
       "Nimbus-Roman-Regular", 2, "eng", false},
      {"French",
       "L'histoire de l'imprimerie commence avec la gravure sur bois, taillée à la\n"
       "main et pressée sur le papier. Les caractères mobiles sont arrivés bien plus\n"
       "tard et ont changé la façon dont les livres étaient faits, vendus et lus.\n"
       "Aujourd'hui, une page numérisée devient un texte où l'on peut chercher des\n"
       "mots, dès qu'un logiciel reconnaît ses lettres et les place sur l'image.",
       "DejaVu-Serif", 6, "fra", false},
      {"Russian",
       "История книгопечатания начинается с гравюры на дереве, вырезанной\n"
       "вручную и оттиснутой на бумаге. Подвижные литеры появились гораздо\n"
       "позже и изменили то, как книги делали, продавали и читали. Сегодня\n"
       "сканированная страница становится документом, в котором можно искать\n"
       "слова и копировать текст, когда программа распознаёт её буквы.",
       "DejaVu-Serif", 5, "rus", false},
      {"Korean",
       "인쇄의 역사는 손으로 새긴 목판에서 시작되었습니다.\n"
       "활자는 훨씬 뒤에 나타나 책을 만드는 방법을 바꾸었습니다.\n"
       "오늘날 스캔한 페이지는 검색할 수 있는 문서가 됩니다.\n"
       "인식 프로그램이 글자의 위치를 읽고 그 위에 놓습니다.",
       "Noto-Sans-CJK-KR", 3, "kor", false},
      {"SimplifiedChinese",
       "印刷的历史从手工雕刻的木板开始。\n"
       "活字出现得晚得多，改变了书的制作方法。\n"
       "扫描的页面变成可以搜索的文字。\n"
       "识别程序读出每一个字的位置，\n"
       "然后把文字放在图像的上面。",
       "Noto-Serif-CJK-SC", 0, "chi_sim", true},
  };
  return pages;
}

bool HaveTesseractLanguage(const std::string& language) {
  const CommandResult listed = RunCommand({"tesseract", "--list-langs"});
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    // Each line of the listing is compared whole with the language code.
    if (line == language) {
      return true;
    }
  }
  return false;
}

void RenderTextPage(const std::string& path, const std::string& text, const std::string& font,
                    int points, bool bilevel) {
  // Renders the text as a label at 300 pixels per inch with a 150-pixel white border on every
  // side.
  std::vector<std::string> argv = {"convert",
                                   "-density",
                                   "300",
                                   "-units",
                                   "PixelsPerInch",
                                   "-background",
                                   "white",
                                   "-fill",
                                   "black",
                                   "-font",
                                   font,
                                   "-pointsize",
                                   std::to_string(points),
                                   "label:" + text,
                                   "-bordercolor",
                                   "white",
                                   "-border",
                                   "150"};
  if (bilevel) {
    // Bilevel pages are thresholded at 50% to one bit per pixel; the others are kept as 8-bit
    // gray.
    argv.insert(argv.end(), {"-threshold", "50%", "-type", "bilevel"});
  } else {
    argv.insert(argv.end(), {"-colorspace", "gray", "-depth", "8"});
  }
  argv.push_back(path);
  RunOrThrow(argv);
}

std::vector<BoxedWord> TesseractWords(const std::string& image, const std::string& language) {
  const ScopedTempDir dir;
  // tesseract adds the .tsv extension to the output base name "words".
  RunOrThrow({"tesseract", image, dir.File("words"), "-l", language, "tsv"});
  return WordsOfTsv(ReadFileBytes(dir.File("words.tsv")));
}

// Takes the tokens of Tesseract's text output and gives each one the union box of the consecutive
// TSV pieces whose texts concatenate to it; for a token "abc" with pieces "a" and "bc", both
// pieces are merged.
std::vector<BoxedWord> TesseractTextWords(const std::string& image, const std::string& language) {
  const ScopedTempDir dir;
  RunOrThrow({"tesseract", image, dir.File("words"), "-l", language, "tsv", "txt"});
  const std::vector<BoxedWord> parts = WordsOfTsv(ReadFileBytes(dir.File("words.tsv")));
  std::vector<BoxedWord> words;
  std::size_t next = 0;
  for (const std::string& token : Tokens(ReadFileBytes(dir.File("words.txt")))) {
    // The 1e9 and -1e9 start values let the first piece set the box.
    BoxedWord word{"", 1e9, 1e9, -1e9, -1e9};
    while (word.text.size() < token.size() && next < parts.size()) {
      const BoxedWord& part = parts[next++];
      word.text += part.text;
      word.left = std::min(word.left, part.left);
      word.top = std::min(word.top, part.top);
      word.right = std::max(word.right, part.right);
      word.bottom = std::max(word.bottom, part.bottom);
    }
    // Stops with an error when the pieces overshoot or run out before matching the token.
    if (word.text != token) {
      throw std::runtime_error("Tesseract's text and words differ at '" + token + "'");
    }
    words.push_back(word);
  }
  return words;
}

std::vector<BoxedWord> PdfWords(const std::string& pdf) {
  const ScopedTempDir dir;
  RunOrThrow({"pdftotext", "-bbox", pdf, dir.File("words.html")});
  const std::string html = ReadFileBytes(dir.File("words.html"));
  static const std::regex kWord(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<BoxedWord> words;
  for (std::sregex_iterator it(html.begin(), html.end(), kWord), end; it != end; ++it) {
    const std::smatch& match = *it;
    words.push_back({Unescaped(match[5]), std::stod(match[1]), std::stod(match[2]),
                     std::stod(match[3]), std::stod(match[4])});
  }
  return words;
}

std::string PdfText(const std::string& pdf, bool raw) {
  const ScopedTempDir dir;
  std::vector<std::string> argv = {"pdftotext", "-enc", "UTF-8", pdf, dir.File("text.txt")};
  if (raw) {
    // "-raw" goes right after the program name, before the other options.
    argv.insert(argv.begin() + 1, "-raw");
  }
  RunOrThrow(argv);
  return ReadFileBytes(dir.File("text.txt"));
}

std::string ShownText(const std::string& pdf) {
  const ScopedTempDir dir;
  RunOrThrow({"qpdf", "--qdf", "--object-streams=disable", "--normalize-content=n", pdf,
              dir.File("expanded.pdf")});
  const std::string content = ReadFileBytes(dir.File("expanded.pdf"));
  // The library shows text as UTF-16BE codes in hexadecimal strings; qpdf keeps the content
  // streams as they are written (normalising would turn some into literal strings).
  static const std::regex kShow(R"(<([0-9A-Fa-f]*)> Tj)");
  std::u16string units;
  for (std::sregex_iterator it(content.begin(), content.end(), kShow), end; it != end; ++it) {
    const std::string hex = (*it)[1];
    // Reads four hexadecimal digits per UTF-16 unit; a trailing group shorter than four is
    // ignored.
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
      units += static_cast<char16_t>(std::stoi(hex.substr(i, 4), nullptr, 16));
    }
  }
  return Utf16ToUtf8(units);
}

std::string WithoutWhitespace(const std::string& text) {
  std::string out;
  // Removes only these five ASCII whitespace characters; other spaces stay.
  std::copy_if(text.begin(), text.end(), std::back_inserter(out),
               [](char c) { return c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f'; });
  return out;
}

std::vector<std::string> TextsOf(const std::vector<BoxedWord>& words) {
  std::vector<std::string> texts;
  for (const BoxedWord& word : words) {
    texts.push_back(word.text);
  }
  return texts;
}

double IntersectionOverUnion(const BoxedWord& a, const BoxedWord& b) {
  const double width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const double height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // Boxes that only touch, or do not overlap at all, score 0.
  if (width <= 0 || height <= 0) {
    return 0;
  }
  const double intersection = width * height;
  const double areaA = (a.right - a.left) * (a.bottom - a.top);
  const double areaB = (b.right - b.left) * (b.bottom - b.top);
  // For example, 0..2 by 0..2 against 1..3 by 0..2: the intersection is 2, the union 4 + 4 - 2 =
  // 6, so the result is 1/3.
  return intersection / (areaA + areaB - intersection);
}

// Recognised pieces are scaled by pointsPerPixel and merged in order until their text equals each
// extracted word; any mismatch, or any pieces left over at the end, gives nullopt.
std::optional<std::vector<std::pair<BoxedWord, BoxedWord>>> PairWords(
    const std::vector<BoxedWord>& extracted, const std::vector<BoxedWord>& recognised,
    double pointsPerPixel) {
  std::vector<std::pair<BoxedWord, BoxedWord>> pairs;
  std::size_t next = 0;
  for (const BoxedWord& word : extracted) {
    BoxedWord run{"", 1e9, 1e9, -1e9, -1e9};
    while (run.text.size() < word.text.size() && next < recognised.size()) {
      const BoxedWord& part = recognised[next++];
      run.text += part.text;
      run.left = std::min(run.left, part.left * pointsPerPixel);
      run.top = std::min(run.top, part.top * pointsPerPixel);
      run.right = std::max(run.right, part.right * pointsPerPixel);
      run.bottom = std::max(run.bottom, part.bottom * pointsPerPixel);
    }
    if (run.text != word.text) {
      return std::nullopt;
    }
    pairs.emplace_back(word, run);
  }
  if (next != recognised.size()) {
    return std::nullopt;
  }
  return pairs;
}

TextLayerFigures MeasureTextLayer(const std::string& pdf, const std::vector<BoxedWord>& recognised,
                                  double pointsPerPixel, bool byCharacter) {
  TextLayerFigures figures;
  // No recognised words give the default figures and avoid dividing by zero below.
  if (recognised.empty()) {
    return figures;
  }
  const std::vector<BoxedWord> extracted = PdfWords(pdf);
  // The common subsequence of the word texts decides which extracted word is compared with which
  // recognised one.
  const auto paired = CommonSubsequence(TextsOf(extracted), TextsOf(recognised));
  int placed = 0;
  for (const auto& [e, r] : paired) {
    const BoxedWord& word = recognised[r];
    placed +=
        PlacedOnInk(extracted[e], {word.text, word.left * pointsPerPixel, word.top * pointsPerPixel,
                                   word.right * pointsPerPixel, word.bottom * pointsPerPixel})
            ? 1
            : 0;
  }
  // The share of all recognised words, not only the matched ones, that were placed on their ink.
  figures.placed = static_cast<double>(placed) / recognised.size();

  const std::string text = PdfText(pdf);
  if (byCharacter) {
    // By character, the recognised texts are concatenated and the whitespace is stripped from both
    // sides, so differences in word splitting do not count.
    const std::u16string expected = Utf8ToUtf16(WithoutWhitespace(
        std::accumulate(recognised.begin(), recognised.end(), std::string(),
                        [](std::string all, const BoxedWord& w) { return all + w.text; })));
    const std::u16string got = Utf8ToUtf16(WithoutWhitespace(text));
    figures.order = static_cast<double>(
                        CommonSubsequence(std::vector<char16_t>(got.begin(), got.end()),
                                          std::vector<char16_t>(expected.begin(), expected.end()))
                            .size()) /
                    expected.size();
  } else {
    // By word, the whitespace tokens of the PDF text are matched against the recognised texts.
    figures.order =
        static_cast<double>(CommonSubsequence(Tokens(text), TextsOf(recognised)).size()) /
        recognised.size();
  }
  return figures;
}

double RedShareOfRendering(const std::string& pdf, const ScopedTempDir& dir) {
  // Renders only page 1 at 72 dpi into a single PPM file named "rendering.ppm".
  RunOrThrow(
      {"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, dir.File("rendering")});
  const std::string ppm = ReadFileBytes(dir.File("rendering.ppm"));
  std::istringstream header(ppm);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  header >> magic >> width >> height >> maximum;
  // The pixel data starts one byte past the maximum value, after the single whitespace that ends
  // the header.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  std::size_t red = 0;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Reads three bytes per pixel.
    const auto r = static_cast<unsigned char>(ppm[start + 3 * i]);
    const auto g = static_cast<unsigned char>(ppm[start + 3 * i + 1]);
    const auto b = static_cast<unsigned char>(ppm[start + 3 * i + 2]);
    // A pixel counts as red only when red is above 180 and both green and blue are below 100.
    if (r > 180 && g < 100 && b < 100) {
      ++red;
    }
  }
  return pixels == 0 ? 0 : static_cast<double>(red) / pixels;
}

std::string DeployOcrHelperInto(const ScopedTempDir& dir) {
  // Points the data folder at the test folder, so the deployment writes the helper there; the
  // variable stays set for the rest of the process.
  setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  ToolDeployment tools;
  return tools.DeployOcrHelper();
}

}  // namespace pagefold::testing
