#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "image/contone_samples.h"
#include "image/image_errors.h"
#include "image/image_writers.h"
#include "image/pending_file.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours keeps the
// message and long-jumps back to the setjmp in Compress; only libjpeg's own C frames lie in
// between, so no C++ destructor is skipped.
struct JpegErrorTrap {
  jpeg_error_mgr manager;  // first member: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
  (*info->err->format_message)(info, trap->message);
  std::longjmp(trap->jump, 1);
}

void DropMessage(j_common_ptr) {}

// Owns the compressor; destroying a zeroed or half-built one is safe in libjpeg.
struct JpegCompressor {
  JpegCompressor() = default;
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;
  ~JpegCompressor() { jpeg_destroy_compress(&info); }

  jpeg_compress_struct info{};
  JpegErrorTrap trap{};
};

std::uint16_t DensityOf(std::int32_t dpi) {
  return static_cast<std::uint16_t>(std::clamp(dpi, 1, 65535));
}

// Runs the whole libjpeg sequence. Returns false after a libjpeg error, with the message in the
// trap. Nothing in this frame needs destruction, so the long jump back here is well defined.
bool Compress(JpegCompressor& compressor, std::FILE* file, const ContoneSamples& samples,
              Resolution resolution, int quality) {
  jpeg_compress_struct& info = compressor.info;
  info.err = jpeg_std_error(&compressor.trap.manager);
  compressor.trap.manager.error_exit = JumpOnError;
  compressor.trap.manager.output_message = DropMessage;
  if (setjmp(compressor.trap.jump) != 0) {
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);

  info.image_width = static_cast<JDIMENSION>(samples.Width());
  info.image_height = static_cast<JDIMENSION>(samples.Height());
  info.input_components = samples.Components();
  info.in_color_space = samples.Components() == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Huffman tables fitted to the image: a smaller file that is still baseline JPEG.
  info.optimize_coding = TRUE;
  info.write_JFIF_header = TRUE;
  info.density_unit = 1;  // dots per inch
  info.X_density = DensityOf(resolution.dpiX);
  info.Y_density = DensityOf(resolution.dpiY);

  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg only reads the rows it is given.
    JSAMPROW row = const_cast<JSAMPROW>(samples.Row(static_cast<std::int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

void WriteJpeg(const std::string& path, const Bitmap& bitmap, Resolution resolution, int quality) {
  const ContoneSamples samples(bitmap);
  PendingFile pending(path);
  UniqueFile file(std::fopen(pending.Path().c_str(), "wb"));
  if (!file) {
    throw ImageWriteError("cannot open the JPEG file for writing");
  }
  {
    JpegCompressor compressor;
    if (!Compress(compressor, file.get(), samples, resolution, std::clamp(quality, 0, 100))) {
      throw ImageWriteError(std::string("JPEG encoding failed: ") + compressor.trap.message);
    }
  }
  if (std::fclose(file.release()) != 0) {
    throw ImageWriteError("cannot finish the JPEG file");
  }
  pending.Commit();
}

}  // namespace pagefold
