#pragma once

#include <exception>
#include <string>

#include <pugixml.hpp>

#include "ocr/ocr_engine.h"
#include "ocr/ocr_picture.h"

namespace pagefold {

// Recognises `picture` when one is given, otherwise the image file at `imagePath`, inside this
// process, and returns the whole text; with `document`, its content is replaced by the layout
// document of the result. A picture is recognised from a TIFF work file in the temporary folder,
// which is deleted afterwards; a file is recognised where it is, its last image when it has
// several. Every failure is raised: "ocr识别插件没有安装!" when Tesseract lacks the language's
// data, "图像信息获取失败!" + path when the file cannot be read. A page without text gives an
// empty text and a document without words.
std::u16string RecognizeImageInProcess(const OcrPicture* picture, const std::string& imagePath,
                                       pugi::xml_document* document, int language,
                                       PageLayout layout = PageLayout::Automatic);

// Frees the engines that RecognizeImageInProcess keeps between calls (at program end).
void ReleaseOcrEngine();

// The message of a failed recognition as the user reads it: an Error's own text, or for what a
// library raises in its own words, "文字识别失败!" and that text.
std::string RecognitionFailureMessage(const std::exception& error);

}  // namespace pagefold
