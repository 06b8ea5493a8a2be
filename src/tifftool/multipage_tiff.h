#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pagefold {

// Called once with the number of listed files before the first is read.
using TiffBuildStart = std::function<void(int fileCount)>;
// Called once per listed file, with its path, before its pages are read.
using TiffBuildStep = std::function<void(const std::string& source)>;

// Writes every image of every listed file, in list order, as one LZW page of a new TIFF at
// `output`; each page keeps the layout (bilevel, grey or RGB) and resolution of its image. The
// output's folder is created when missing and an old output is replaced. An output that is one
// of the listed files is refused before anything is touched. Raises Error with the message of
// the first failure; the pages written before it stay in the output.
void BuildMultipageTiff(const std::vector<std::string>& sources, const std::string& output,
                        const TiffBuildStart& start, const TiffBuildStep& step);

}  // namespace pagefold
