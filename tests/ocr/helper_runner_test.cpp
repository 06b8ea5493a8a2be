/*
 * Tests RecognizeImage and its argument and time-limit helpers by running a shell script written
 * as qxocr in a temporary folder. Each time the runner starts the script, it logs that call's
 * arguments to calls.txt. Then it writes the answers the runner reads: the flag file
 * qxocr_ocrflag.txt, the text file named by its second argument, and a layout XML with the same
 * stem. A request names either an in-memory picture, saved as qxocr_temp0.tif beside the helper,
 * or an image file that is passed as it is. The tests check the result, the number, order and
 * arguments of the attempts, and which files remain in the helper's folder.
 */
#include "ocr/helper_runner.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ocr/in_process_ocr.h"
#include "ocr/layout_document.h"
#include "ocr_test_support.h"
#include "platform/child_process.h"
#include "util/error.h"
#include "util/run_control.h"
#include "util/utf.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// A stand-in for the helper: a script that records each call's arguments in calls.txt beside
// itself (one per line, a call ending in "--") and then does what the test asks. $n is the
// number of the call.
std::string WriteFakeHelper(const ScopedTempDir& dir, const std::string& body) {
  // Every request in these tests names dir_/qxocr as its helper, so the script is always written
  // under that name.
  const std::string path = dir.File("qxocr");
  // Each call appends its own "--" before counting them, so n is 1 on the first call. Because
  // calls.txt lasts across Recognize calls, n keeps counting unless the file is removed.
  WriteFileBytes(path,
                 "#!/bin/sh\n"
                 "here=$(dirname \"$0\")\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$here/calls.txt\"; done\n"
                 "echo -- >> \"$here/calls.txt\"\n"
                 "n=$(grep -c -- '^--$' \"$here/calls.txt\")\n" +
                     body + "\n");
  // Mode 0755 so the runner can execute the script.
  chmod(path.c_str(), 0755);
  return path;
}

// What the script writes for an answer: the flag (shell variables expand in it), the text (octal
// escapes give its bytes) and the layout.
std::string Answer(const std::string& flag, const std::string& text,
                   const std::string& layout = "<Data><Area Left='0' Top='0'/></Data>") {
  // The flag goes through %s, so it is written literally after the shell expands it. The text is
  // used as the printf format, so octal escapes become raw bytes. ${2%.txt} strips the suffix, so
  // an answer path /t/qxocr_temp0.txt puts the layout at /t/qxocr_temp0.xml.
  return "printf '%s' \"" + flag + "\" > \"$here/qxocr_ocrflag.txt\"\n" + "printf '" + text +
         "' > \"$2\"\n" + "printf '%s' \"" + layout + "\" > \"${2%.txt}.xml\"\n";
}

// Splits calls.txt at its "--" lines. The list starts with one open call, and each "--" opens the
// next one. For lines a, b, --, c, -- the result is [[a, b], [c]]. A missing file means no calls
// at all.
std::vector<std::vector<std::string>> Calls(const ScopedTempDir& dir) {
  std::vector<std::vector<std::string>> calls(1);
  if (!std::filesystem::exists(dir.File("calls.txt"))) {
    return {};
  }
  std::istringstream lines(ReadFileBytes(dir.File("calls.txt")));
  for (std::string line; std::getline(lines, line);) {
    if (line == "--") {
      calls.emplace_back();
    } else {
      calls.back().push_back(line);
    }
  }
  // The final "--" opened an empty call that no call filled.
  calls.pop_back();
  return calls;
}

std::vector<std::string> ModesOf(const std::vector<std::vector<std::string>>& calls) {
  std::vector<std::string> modes;
  for (const auto& call : calls) {
    // The third argument of each call is its mode.
    modes.push_back(call.at(2));
  }
  return modes;
}

std::vector<std::string> FilesIn(const ScopedTempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted, so comparisons do not depend on the directory's iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

// The expected list shows the mapping: a literal "0" is inserted as the fourth field, the numbers
// are written in decimal, and the booleans become "1" or "0". The attempt number is folded into
// the caption that fills the eighth field.
TEST(HelperArguments, NineFieldsWithTheAttemptInTheEighth) {
  EXPECT_EQ(
      HelperArguments("/i/a.tif", "/h/a.txt", "1", "/h/qxocr_temp.tif", 2, true, 2, "a.tif", false),
      (std::vector<std::string>{"/i/a.tif", "/h/a.txt", "1", "0", "/h/qxocr_temp.tif", "2", "1",
                                "第2次尝试--a.tif", "0"}));
}

TEST(HelperTimeLimit, MinutesGrowingWithThePictureSize) {
  using std::chrono::seconds;
  // The limit is 180 s plus 15 s for each whole million pixels. The A4 page has 8,699,840 pixels,
  // which counts as 8 millions, so 180 + 120 = 300 s.
  EXPECT_EQ(HelperTimeLimit(0), seconds(180));
  // an A4 page at 300 dpi: 2480 x 3508 pixels
  EXPECT_EQ(HelperTimeLimit(2480 * 3508), seconds(180 + 8 * 15));
  EXPECT_EQ(HelperTimeLimit(100'000'000), seconds(180 + 100 * 15));
}

// Recognize wraps a bitmap as a 300 x 300 picture, asks for language 4 and points at the helper in
// dir_.
class HelperRunnerTest : public ::testing::Test {
 protected:
  RecognitionResult Recognize(const Bitmap& bitmap, const std::string& caption = "page.tif") {
    // The request holds only pointers, so picture and document_ must live until RecognizeImage
    // returns.
    const OcrPicture picture{bitmap, {300, 300}};
    RecognitionRequest request;
    request.picture = &picture;
    request.document = &document_;
    request.language = 4;
    request.helperPath = dir_.File("qxocr");
    request.caption = caption;
    request.timeLimit = timeLimit_;
    return RecognizeImage(request);
  }

  ScopedTempDir dir_;
  // Receives the layout of a successful attempt.
  pugi::xml_document document_;
  // Empty unless a test sets it, in which case the runner chooses the limit.
  std::optional<std::chrono::milliseconds> timeLimit_;
};

TEST_F(HelperRunnerTest, PictureIsHandedOverAsATiffBesideTheHelper) {
  PAGEFOLD_REQUIRE_PROGRAMS("tiffinfo");
  // The helper writes no flag, so both attempts fail. It copies the TIFF it is given so that the
  // picture can still be checked after the runner removes its own copy.
  WriteFakeHelper(dir_, "cp \"$1\" \"$here/seen$n.tif\"");
  const RecognitionResult result = Recognize(BilevelBitmap(40, 30), "scan 1.tif");
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.text, u"");
  const std::string d = dir_.Path().string() + "/";
  const auto calls = Calls(dir_);
  ASSERT_EQ(calls.size(), 2u);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const auto& call = calls[attempt - 1];
    // The mode is compared with itself because it depends on the picture; every other field is
    // fixed. The caption keeps its space and carries the attempt number.
    EXPECT_EQ(call, (std::vector<std::string>{d + "qxocr_temp0.tif", d + "qxocr_temp0.txt",
                                              call.at(2), "0", d + "qxocr_temp.tif", "4", "0",
                                              "第" + std::to_string(attempt) + "次尝试--scan 1.tif",
                                              "1"}));
  }
  // tiffinfo accepting the copy shows that the first attempt really received a TIFF.
  EXPECT_EQ(testing::RunCommand({"tiffinfo", d + "seen1.tif"}).exitCode, 0);
}

struct ModeCase {
  const char* name;
  // Its pixel format decides the order of the modes.
  Bitmap picture;                  // saved as the TIFF the helper reads
  std::vector<std::string> modes;  // the attempts' modes, in order
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class ModeOrderTest : public HelperRunnerTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeOrderTest, ModesFollowTheTiffLayout) {
  // $3 expands to the mode of each call. The flag does not start with "ok", so every attempt fails
  // and both modes are tried. The failure text is the last attempt's flag, so it names the last
  // mode.
  WriteFakeHelper(dir_, Answer("nofailed in mode $3", ""));
  const RecognitionResult result = Recognize(GetParam().picture);
  EXPECT_EQ(ModesOf(Calls(dir_)), GetParam().modes);
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.text, Utf8ToUtf16("nofailed in mode " + GetParam().modes.back()));
}

INSTANTIATE_TEST_SUITE_P(Pictures, ModeOrderTest,
                         ::testing::Values(ModeCase{"Bilevel", BilevelBitmap(8, 8), {"0", "2"}},
                                           ModeCase{"Rgb", RgbBitmap(8, 8), {"2", "0"}},
                                           ModeCase{"Grey", GreyBitmap(8, 8), {"2", "1"}}));

TEST_F(HelperRunnerTest, EmptyTextTriesAgainAndAnEmptyLastAttemptStillSucceeds) {
  WriteFakeHelper(dir_, "if [ $n = 1 ]; then " + Answer("ok", "") + "else " +
                            Answer("ok", "\\357\\273\\277second") + "fi");
  RecognitionResult result = Recognize(GreyBitmap(8, 8));
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, u"second");
  EXPECT_EQ(Calls(dir_).size(), 2u);

  // Removing the log restarts the call count, so Calls sees only the next run.
  std::filesystem::remove(dir_.File("calls.txt"));
  // Every attempt answers empty text. The last one still counts as success, with empty text.
  WriteFakeHelper(dir_, Answer("ok", ""));
  result = Recognize(GreyBitmap(8, 8));
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, u"");
  EXPECT_EQ(Calls(dir_).size(), 2u);
}

struct FlagCase {
  const char* flag;
  bool succeeded;
};

class FlagTest : public HelperRunnerTest, public ::testing::WithParamInterface<FlagCase> {};

// Success is read only from a flag that starts with lowercase "ok", whatever follows. A failed
// flag becomes the result text as it stands, and a second attempt is made.
TEST_P(FlagTest, OnlyALowerCaseOkAtTheStartIsSuccess) {
  WriteFakeHelper(dir_, Answer(GetParam().flag, "text"));
  const RecognitionResult result = Recognize(GreyBitmap(8, 8));
  EXPECT_EQ(result.succeeded, GetParam().succeeded);
  EXPECT_EQ(result.text, GetParam().succeeded ? u"text" : Utf8ToUtf16(GetParam().flag));
  EXPECT_EQ(Calls(dir_).size(), GetParam().succeeded ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagTest,
                         ::testing::Values(FlagCase{"ok", true}, FlagCase{"ok, and more", true},
                                           FlagCase{"OK", false}, FlagCase{" ok", false},
                                           FlagCase{"", false}));

TEST_F(HelperRunnerTest, AnswersInUtf16AreReadAndTheLayoutIsLoaded) {
  // "开发" in UTF-16LE with its mark
  WriteFakeHelper(dir_, Answer("ok", "\\377\\376\\000\\137\\321\\123",
                               "<Data><Area Left='0' Top='0'><Word RegionId='0'/></Area></Data>"));
  const RecognitionResult result = Recognize(GreyBitmap(8, 8));
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, u"开发");
  // The layout answer was loaded into the caller's document.
  EXPECT_TRUE(document_.document_element().child("Area").child("Word"));
}

class UnloadableLayoutTest : public HelperRunnerTest,
                             public ::testing::WithParamInterface<const char*> {};

// The parameter is the layout answer that the helper writes with its text "words".
TEST_P(UnloadableLayoutTest, LayoutThatDoesNotLoadFailsTheAttempt) {
  // Layouts that do not parse, or that parse without a root element, fail the attempt even with an
  // "ok" flag. Both attempts run, and the text joins the answer text, the message and the layout's
  // path. document_ is left empty.
  WriteFakeHelper(dir_, Answer("ok", "words", GetParam()));
  const RecognitionResult result = Recognize(GreyBitmap(8, 8));
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(Calls(dir_).size(), 2u);
  EXPECT_TRUE(result.text.starts_with(u"words 版面文件解析失败!")) << Utf16ToUtf8(result.text);
  EXPECT_NE(Utf16ToUtf8(result.text).find("qxocr_temp0.xml"), std::string::npos);
  EXPECT_TRUE(LayoutDocumentEmpty(document_));
}

INSTANTIATE_TEST_SUITE_P(Layouts, UnloadableLayoutTest,
                         ::testing::Values("<Data>", "", "  ", "<?xml version='1.0'?>"));

struct FailureCase {
  const char* name;
  const char* helperBody;  // what the fake helper does; empty for a helper that cannot start
  const char* shown;       // the start of what the caller shows: the text after its status
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureTextTest : public HelperRunnerTest,
                        public ::testing::WithParamInterface<FailureCase> {};

// Callers drop the two-character status of a failure text and show the rest after their own
// message, so every failure has its reason there.
TEST_P(FailureTextTest, ReasonFollowsTheStatus) {
  // An empty body means no script is written: the file has no interpreter line and no execute
  // permission, so it cannot be started.
  if (*GetParam().helperBody == '\0') {
    WriteFileBytes(dir_.File("qxocr"), "not a program");
  } else {
    WriteFakeHelper(dir_, GetParam().helperBody);
  }
  // An answer path taken by a folder cannot be cleared before an attempt.
  std::filesystem::create_directories(dir_.File("blocked/x"));
  // A short limit keeps TimeRunsOut at 0.3 s per attempt, a value that also shows up in its
  // message in seconds.
  timeLimit_ = std::chrono::milliseconds(300);
  const RecognitionResult result = Recognize(GreyBitmap(8, 8));
  EXPECT_FALSE(result.succeeded);
  ASSERT_GT(result.text.size(), 2u);
  // substr(2) drops the two-character status, as callers do.
  EXPECT_TRUE(Utf16ToUtf8(result.text.substr(2)).starts_with(GetParam().shown))
      << Utf16ToUtf8(result.text);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTextTest,
    ::testing::Values(
        FailureCase{"FlagFromTheHelper", "printf no坏了 > \"$here/qxocr_ocrflag.txt\"", "坏了"},
        FailureCase{"TimeRunsOut", "exec sleep 600", "文字识别超时!0.3秒"},
        FailureCase{"CannotStart", "", "文字识别程序启动失败!"},
        FailureCase{"AnswerCannotBeCleared", "mv \"$here/blocked\" \"$here/qxocr_temp0.txt\"",
                    "文件删除失败\r\n"}));

struct LeftoverCase {
  const char* name;
  bool picture;  // recognise a picture; otherwise page.png in the helper's folder
  std::vector<std::string> leftovers;  // files of an earlier run in the helper's folder
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
  *os << c.name;
}

class LeftoverAnswerTest : public HelperRunnerTest,
                           public ::testing::WithParamInterface<LeftoverCase> {};

// An answer of an earlier run is neither a ready result nor the next answer.
TEST_P(LeftoverAnswerTest, HelperAnswersAfresh) {
  // Leftover layouts get a readable layout with "stale" words, and other leftovers get the text
  // "stale". Taking any of them would show "stale" instead of "fresh".
  for (const std::string& name : GetParam().leftovers) {
    WriteFileBytes(dir_.File(name),
                   name.ends_with(".xml")
                       ? "<Data><Area Left='0' Top='0'><Word Text='stale'/></Area></Data>"
                       : "stale");
  }
  WriteFakeHelper(dir_, Answer("ok", "fresh",
                               "<Data><Area Left='0' Top='0'><Word Text='fresh'/></Area></Data>"));
  RecognitionResult result;
  if (GetParam().picture) {
    result = Recognize(GreyBitmap(8, 8));
  } else {
    // Here the image lies in the helper's own folder. The expected result shows that page.xml
    // beside it counts as an old answer, not as a ready layout.
    PAGEFOLD_REQUIRE_PROGRAMS("convert");
    ASSERT_EQ(testing::RunCommand({"convert", "-size", "8x8", "xc:white", dir_.File("page.png")})
                  .exitCode,
              0);
    RecognitionRequest request;
    request.imagePath = dir_.File("page.png");
    request.document = &document_;
    request.helperPath = dir_.File("qxocr");
    result = RecognizeImage(request);
  }
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, u"fresh");
  EXPECT_STREQ(document_.document_element().child("Area").child("Word").attribute("Text").value(),
               "fresh");
  // One call shows that no leftover flag or empty text pushed the runner into a second attempt.
  EXPECT_EQ(Calls(dir_).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, LeftoverAnswerTest,
    ::testing::Values(
        LeftoverCase{"PictureLayout", true, {"qxocr_temp0.xml"}},
        LeftoverCase{"PictureLayoutAndText", true, {"qxocr_temp0.xml", "qxocr_temp0.txt"}},
        LeftoverCase{"FileInTheHelperFolder", false, {"page.xml", "page.txt"}},
        LeftoverCase{
            "EveryAnswer", true, {"qxocr_temp0.xml", "qxocr_temp0.txt", "qxocr_ocrflag.txt"}}));

TEST_F(HelperRunnerTest, AnswerFilesAndTheTemporaryPictureAreRemoved) {
  // The helper also creates the file named by its fifth argument. Afterwards that file, the
  // answers and the temporary picture must all be gone.
  WriteFakeHelper(dir_, Answer("ok", "text") + "touch \"$5\"");
  EXPECT_TRUE(Recognize(GreyBitmap(8, 8)).succeeded);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"calls.txt", "qxocr"}));
}

// A helper that never ends is ended when its time is up, and the attempt counts as failed.
TEST_F(HelperRunnerTest, HelperThatHangsIsEndedAndFails) {
  // exec turns the shell into sleep, so ending the started process ends the sleep as well.
  WriteFakeHelper(dir_, "exec sleep 600");
  timeLimit_ = std::chrono::milliseconds(300);
  const RecognitionResult result = Recognize(GreyBitmap(8, 8));
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(Calls(dir_).size(), 2u);
}

// Any running instance of the helper is ended before the first attempt. A copy of `sleep`
// stands in for the helper; started by the runner with nine arguments it ends at once.
TEST_F(HelperRunnerTest, RunningInstancesAreEndedFirst) {
  const std::string helper = dir_.File("qxocr");
  // A copy of sleep named like the helper and placed at its path. The runner has to recognise it
  // as a running instance.
  std::filesystem::copy_file("/bin/sleep", helper);
  ChildProcess running = ChildProcess::Start(helper, {"600"});
  // Still running after 100 ms, so it is alive when recognition starts.
  EXPECT_FALSE(running.WaitFor(std::chrono::milliseconds(100)));
  Recognize(GreyBitmap(8, 8));
  const std::optional<ExitStatus> status = running.WaitFor(std::chrono::seconds(5));
  ASSERT_TRUE(status);
  // It did not exit by itself but was ended by a signal.
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(LastOcrHelperPath(), helper);
}

TEST_F(HelperRunnerTest, ReadyLayoutBesideTheImageIsTheResult) {
  WriteFakeHelper(dir_, Answer("ok", "from the helper"));
  const ScopedTempDir images;
  const std::string image = images.File("scan.png");
  WriteFileBytes(image, "not even an image");
  // The image is not readable at all: a layout beside it is taken as the result without opening
  // the image or starting the helper.
  WriteFileBytes(images.File("scan.xml"), "<Data><Area Left='0' Top='0'/></Data>");
  RecognitionRequest request;
  request.imagePath = image;
  request.document = &document_;
  request.helperPath = dir_.File("qxocr");

  RecognitionResult result = RecognizeImage(request);
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, u"");
  EXPECT_TRUE(document_.document_element().child("Area"));

  // With a text file beside the image, its content becomes the result text, without the leading
  // escaped bytes.
  WriteFileBytes(images.File("scan.txt"), "\xEF\xBB\xBFready text");
  result = RecognizeImage(request);
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, u"ready text");
  EXPECT_TRUE(Calls(dir_).empty());
}

// An empty layout beside the image is a page without text, still a finished result.
TEST_F(HelperRunnerTest, ABlankReadyLayoutIsAnEmptyResult) {
  WriteFakeHelper(dir_, Answer("ok", "from the helper"));
  const ScopedTempDir images;
  const std::string image = images.File("scan.png");
  WriteFileBytes(image, "not even an image");
  // A layout that holds only a line break counts as blank.
  WriteFileBytes(images.File("scan.xml"), "\r\n");
  RecognitionRequest request;
  request.imagePath = image;
  request.document = &document_;
  request.helperPath = dir_.File("qxocr");
  // Preloaded, so an empty document afterwards shows that the runner cleared it.
  document_.load_string("<Old/>");
  const RecognitionResult result = RecognizeImage(request);
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, u"");
  EXPECT_TRUE(LayoutDocumentEmpty(document_));
  EXPECT_TRUE(Calls(dir_).empty());
}

// A stop while the helper runs ends it and raises the stop at once: it is not a failed attempt
// to be tried again.
TEST_F(HelperRunnerTest, AStopEndsTheHelperWithoutAnotherAttempt) {
  // Writing to pid.new and then renaming it means the stopper never reads a half-written pid. exec
  // keeps that pid for the sleeping process.
  WriteFakeHelper(dir_,
                  "echo $$ > \"$here/pid.new\" && mv \"$here/pid.new\" \"$here/pid\"\n"
                  "exec sleep 600");
  RunControl control;
  // Installs control for this scope, so the runner sees stopRequested.
  const ScopedRunControl installed(control);
  std::atomic<bool> ended = false;
  // Asks for a stop once the helper has written its pid. The ended flag lets the thread finish if
  // Recognize returns before that, so join cannot hang.
  std::thread stopper([&] {
    while (!ended && !std::filesystem::exists(dir_.File("pid"))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    control.stopRequested = true;
  });
  bool stopped = false;
  try {
    Recognize(GreyBitmap(8, 8));
  } catch (const RunStopped&) {
    stopped = true;
  }
  ended = true;
  stopper.join();
  EXPECT_TRUE(stopped);
  // Only one call: a stop is raised at once, not treated as a failed attempt.
  EXPECT_EQ(Calls(dir_).size(), 1u);
  const pid_t helper = std::stoi(ReadFileBytes(dir_.File("pid")));
  // Signal 0 only tests whether the process exists; -1 means it is gone.
  EXPECT_EQ(::kill(helper, 0), -1) << "the helper still runs";
  // pid is the script's own file, so the runner leaves it.
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"calls.txt", "pid", "qxocr"}))
      << "the answer files and the picture are removed";
}

TEST_F(HelperRunnerTest, FileCaptionDefaultsToItsName) {
  WriteFakeHelper(dir_, Answer("ok", "text"));
  const ScopedTempDir images;
  const std::string image = images.File("page 7.png");
  ASSERT_EQ(testing::RunCommand({"convert", "-size", "8x8", "xc:white", image}).exitCode, 0);
  RecognitionRequest request;
  request.imagePath = image;
  request.helperPath = dir_.File("qxocr");
  EXPECT_TRUE(RecognizeImage(request).succeeded);
  ASSERT_EQ(Calls(dir_).size(), 1u);
  // An image file is passed as it is, but its answer goes to the helper's folder under the image's
  // stem. The caption defaults to the file name, space included.
  EXPECT_EQ(Calls(dir_)[0].at(0), image);
  EXPECT_EQ(Calls(dir_)[0].at(1), dir_.File("page 7.txt"));
  EXPECT_EQ(Calls(dir_)[0].at(7), "第1次尝试--page 7.png");
}

TEST_F(HelperRunnerTest, UnreadableImageRaisesAfterCleaningUp) {
  WriteFakeHelper(dir_, Answer("ok", "text"));
  const ScopedTempDir images;
  // The file starts like a TIFF but cannot be decoded. RecognizeImage throws before starting the
  // helper.
  WriteFileBytes(images.File("broken.tif"), std::string_view("II*\0garbage", 11));
  RecognitionRequest request;
  request.imagePath = images.File("broken.tif");
  request.helperPath = dir_.File("qxocr");
  EXPECT_THROW(RecognizeImage(request), Error);
  EXPECT_TRUE(Calls(dir_).empty());
}

// Without the helper the work is done in process, and nothing is written beside the helper.
TEST_F(HelperRunnerTest, MissingHelperRecognisesInProcess) {
  PAGEFOLD_REQUIRE_PROGRAMS("convert");
  const ScopedTempDir images;
  const std::string image = images.File("page.png");
  testing::RenderTextPage(image, "Searchable pages", "DejaVu-Sans", 14);
  RecognitionRequest request;
  request.imagePath = image;
  request.language = 2;
  // The helper's folder does not exist, so the request takes the in-process path.
  request.helperPath = dir_.File("absent/qxocr");
  const RecognitionResult result = RecognizeImage(request);
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, u" Searchable pages");
  // No helper was run, so none is recorded.
  EXPECT_EQ(LastOcrHelperPath(), "");
  EXPECT_TRUE(FilesIn(dir_).empty());
  // Releases the in-process engine this test loaded.
  ReleaseOcrEngine();
}

}  // namespace
}  // namespace pagefold
