// How well the text layer of a two-layer PDF matches the page, beside Tesseract's own searchable
// PDF (tesseract IMAGE OUT -l LANG pdf) of the same page: per page, the share of Tesseract's
// words that `pdftotext -bbox` places on their ink and the share that plain `pdftotext` gives in
// order (characters for Chinese). Tesseract's words are taken as its plain text separates them;
// the last figure of each side counts its word boxes instead (they differ where Tesseract boxes
// Hangul syllables one by one). The last column of each side measures the order against the true
// text instead: the rendered text, or the corpus page's ground truth (its .gt.txt), which shows
// what each side recognised as well as where it put it. Pages are rendered text in each language
// and the OCR pages of the corpus. Usage: bench_ocr_text_layer [page name ...] (default: every
// page).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ocr_test_support.h"

namespace pagefold {
namespace {

using testing::BoxedWord;
using testing::TextLayerFigures;

// A rendered page of LanguagePages() or a page of the corpus.
struct Page {
  std::string name;
  std::string corpusFile;  // below tests/corpus; empty for a rendered page
  std::string text;
  std::string font;
  int language;
  std::string tesseractLanguage;
  bool byCharacter;
};

std::vector<Page> Pages() {
  std::vector<Page> pages;
  for (const testing::LanguagePage& page : testing::LanguagePages()) {
    pages.push_back({page.name, "", page.text, page.font, page.language, page.tesseractLanguage,
                     page.byCharacter});
  }
  const Page corpus[] = {
      {"phototest.tif", "tesseract-test/phototest.tif", "", "", 2, "eng", false},
      {"eurotext.tif", "tesseract-test/eurotext.tif", "", "", 6, "fra", false},
      {"linn.png", "ocrmypdf/linn.png", "", "", 2, "eng", false},
      {"easyocr french.jpg", "easyocr/french.jpg", "", "", 6, "fra", false},
      {"easyocr korean.png", "easyocr/korean.png", "", "", 3, "kor", false},
      {"easyocr chinese.jpg", "easyocr/chinese.jpg", "", "", 0, "chi_sim", true},
      {"easyocr japanese.jpg", "easyocr/japanese.jpg", "", "", 4, "jpn", true},
      {"crom.png", "ocrmypdf/crom.png", "", "", 2, "eng", false},
      {"typewriter.png", "ocrmypdf/typewriter.png", "", "", 2, "eng", false},
  };
  pages.insert(pages.end(), std::begin(corpus), std::end(corpus));
  return pages;
}

// The words of the page's true text, without boxes: they measure extraction order only.
std::vector<BoxedWord> TrueWords(const Page& page) {
  std::string text = page.text;
  if (!page.corpusFile.empty()) {
    const std::string truth =
        testing::CorpusPath(page.corpusFile.substr(0, page.corpusFile.rfind('.')) + ".gt.txt");
    if (!std::filesystem::exists(truth)) {
      return {};
    }
    text = testing::ReadFileBytes(truth);
  }
  std::vector<BoxedWord> words;
  std::istringstream split(text);
  for (std::string word; split >> word;) {
    words.push_back({word});
  }
  return words;
}

double Number(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

// Points of the PDF's first page per pixel of the image, across.
double PointsPerPixel(const std::string& pdf, const std::string& image) {
  const std::string info = testing::RunOrThrow({"pdfinfo", pdf});
  const std::size_t at = info.find("Page size:");
  const double pageWidth = Number(info.substr(info.find_first_not_of(' ', at + 10)));
  const double imageWidth = Number(testing::RunOrThrow({"identify", "-format", "%w", image}));
  return pageWidth / imageWidth;
}

std::string Figures(const std::string& pdf, const std::string& image, const Page& page,
                    const std::vector<BoxedWord>& words, const std::vector<BoxedWord>& boxes) {
  const double scale = PointsPerPixel(pdf, image);
  const TextLayerFigures figures = testing::MeasureTextLayer(pdf, words, scale, page.byCharacter);
  const TextLayerFigures byBox = testing::MeasureTextLayer(pdf, boxes, scale, page.byCharacter);
  const std::vector<BoxedWord> truth = TrueWords(page);
  char line[96];
  if (page.byCharacter) {
    std::snprintf(line, sizeof line, "   -    %5.2f      -  ", figures.order);
  } else {
    std::snprintf(line, sizeof line, "%5.2f   %5.2f   %5.2f  ", figures.placed, figures.order,
                  byBox.order);
  }
  std::string figuresText = line;
  if (truth.empty()) {
    figuresText += "    -";
  } else {
    std::snprintf(line, sizeof line, "%5.2f",
                  testing::MeasureTextLayer(pdf, truth, scale, page.byCharacter).order);
    figuresText += line;
  }
  return figuresText;
}

}  // namespace
}  // namespace pagefold

int main(int argc, char** argv) {
  using namespace pagefold;
  const testing::ScopedTempDir dir;
  setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  const std::vector<std::string> wanted(argv + 1, argv + argc);
  std::cout << "                            ours                          tesseract pdf\n"
               "page                 words  placed  order  (boxes)  truth  placed  order  (boxes)  "
               "truth\n";
  for (const Page& page : Pages()) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), page.name) == wanted.end()) {
      continue;
    }
    std::string image;
    if (page.corpusFile.empty()) {
      image = dir.File("page.png");
      testing::RenderTextPage(image, page.text, page.font, 11);
    } else {
      image = dir.File(std::filesystem::path(page.corpusFile).filename().string());
      std::filesystem::copy_file(testing::CorpusPath(page.corpusFile), image,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const std::vector<BoxedWord> words = testing::TesseractTextWords(image, page.tesseractLanguage);
    const std::vector<BoxedWord> boxes = testing::TesseractWords(image, page.tesseractLanguage);
    const std::string ours = dir.File("ours.pdf");
    // A page whose PDF comes out larger than its image is 不合格 (exit 1) but still measured.
    const testing::CommandResult converted =
        testing::RunCommand({PAGEFOLD_CLI, "convert", image, ours, "--two-layer", "--ocr-language",
                             std::to_string(page.language)});
    if (converted.exitCode != 0 && converted.exitCode != 1) {
      std::cerr << page.name << ": " << converted.output << "\n";
      return 1;
    }
    testing::RunOrThrow(
        {"tesseract", image, dir.File("theirs"), "-l", page.tesseractLanguage, "pdf"});
    const std::string theirs = dir.File("theirs.pdf");
    std::printf("%-20s %5zu  %s  %s\n", page.name.c_str(), words.size(),
                Figures(ours, image, page, words, boxes).c_str(),
                Figures(theirs, image, page, words, boxes).c_str());
    std::fflush(stdout);
  }
  return 0;
}
