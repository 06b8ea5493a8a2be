#pragma once

#include <openjpeg.h>

#include <memory>

// Owners of OpenJPEG's codec, stream and image handles, shared by the JPEG 2000 reader and
// writer.
namespace pagefold {

struct OpjCodecDestroyer {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct OpjStreamDestroyer {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct OpjImageDestroyer {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

using UniqueOpjCodec = std::unique_ptr<opj_codec_t, OpjCodecDestroyer>;
using UniqueOpjStream = std::unique_ptr<opj_stream_t, OpjStreamDestroyer>;
using UniqueOpjImage = std::unique_ptr<opj_image_t, OpjImageDestroyer>;

}  // namespace pagefold
