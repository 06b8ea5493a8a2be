/*
 * Bounds-checked byte reading over memory or a buffered file. Every read checks what remains
 * against the size first and throws ImageReadError through ThrowPastEnd. FileSource keeps one
 * window of the file in buffer_. U8 and short reads refill that window at the current position,
 * with the window growing from 4 KiB to 64 KiB. Reads of 64 KiB or more that start outside the
 * window go straight into the caller's span.
 */
#include "image/byte_source.h"

#include <algorithm>
#include <cstring>

#include "image/image_errors.h"

namespace pagefold {
namespace {

// The first fill is small, so that reading a header reads little more than the header; later
// fills double up to the full buffer.
constexpr std::size_t kFirstFillBytes = 4 * 1024;
constexpr std::size_t kFileBufferBytes = 64 * 1024;

[[noreturn]] void ThrowPastEnd() {
  throw ImageReadError("unexpected end of image data");
}

}  // namespace

void ByteSource::Skip(std::uint64_t count) {
  if (count > Remaining()) {
    ThrowPastEnd();
  }
  Seek(Position() + count);
}

// The low byte is read in its own statement because the operands of | are unsequenced. Reading
// both bytes in one expression could swap them.
std::uint16_t ByteSource::U16Le() {
  const std::uint8_t low = U8();
  return static_cast<std::uint16_t>(low | (U8() << 8));
}

std::uint32_t ByteSource::U32Le() {
  // Same ordering: the low half is read first, then the high half is shifted up 16 bits.
  const std::uint32_t low = U16Le();
  return low | (static_cast<std::uint32_t>(U16Le()) << 16);
}

std::vector<std::uint8_t> ByteSource::Bytes(std::uint64_t count) {
  // The check comes before the vector is built, so a huge count from a corrupt header throws
  // instead of allocating.
  if (count > Remaining()) {
    ThrowPastEnd();
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  Read(bytes);
  return bytes;
}

void MemorySource::Seek(std::uint64_t offset) {
  if (offset > bytes_.size()) {
    ThrowPastEnd();
  }
  position_ = static_cast<std::size_t>(offset);
}

void MemorySource::Read(std::span<std::uint8_t> out) {
  // Comparing with size minus position avoids forming position + size, which could wrap.
  if (out.size() > bytes_.size() - position_) {
    ThrowPastEnd();
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), out.size(), out.begin());
  position_ += out.size();
}

std::uint8_t MemorySource::U8() {
  if (position_ >= bytes_.size()) {
    ThrowPastEnd();
  }
  return bytes_[position_++];
}

FileSource::FileSource(const std::string& path) : stream_(path, std::ios::binary) {
  if (!stream_) {
    throw ImageReadError("cannot open " + path);
  }
  // The size is taken once by seeking to the end. Later reads seek explicitly, so this stream
  // position does not matter.
  stream_.seekg(0, std::ios::end);
  const std::streamoff end = stream_.tellg();
  if (end < 0) {
    throw ImageReadError("cannot read " + path);
  }
  size_ = static_cast<std::uint64_t>(end);
}

void FileSource::Seek(std::uint64_t offset) {
  if (offset > size_) {
    ThrowPastEnd();
  }
  position_ = offset;
}

void FileSource::Fill() {
  if (position_ >= size_) {
    ThrowPastEnd();
  }
  // Successive fills use 4, 8, 16, 32, then 64 KiB, and stay at 64 KiB after that.
  buffer_.resize(buffer_.empty() ? kFirstFillBytes
                                 : std::min(buffer_.size() * 2, kFileBufferBytes));
  // A short read at end of file sets eof, and seekg fails while that flag is set, so the flags are
  // cleared first.
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(position_));
  stream_.read(reinterpret_cast<char*>(buffer_.data()),
               static_cast<std::streamsize>(buffer_.size()));
  bufferStart_ = position_;
  // Near the end of the file gcount is below the buffer size. Zero here means the stream failed
  // even though position_ is below size_.
  bufferFilled_ = static_cast<std::size_t>(stream_.gcount());
  if (bufferFilled_ == 0) {
    throw ImageReadError("read error");
  }
}

void FileSource::Read(std::span<std::uint8_t> out) {
  if (out.size() > Remaining()) {
    ThrowPastEnd();
  }
  std::size_t done = 0;
  while (done < out.size()) {
    // True when position_ falls inside the bytes already in buffer_.
    const bool buffered = position_ >= bufferStart_ && position_ < bufferStart_ + bufferFilled_;
    // Only when the position lies outside the window and at least 64 KiB are still wanted. The
    // rest of the read then comes in one stream read, and the loop ends.
    if (!buffered && out.size() - done >= kFileBufferBytes) {
      // Large reads (whole rows of a big image) go straight to the caller's memory.
      stream_.clear();
      stream_.seekg(static_cast<std::streamoff>(position_));
      const auto wanted = static_cast<std::streamsize>(out.size() - done);
      stream_.read(reinterpret_cast<char*>(out.data() + done), wanted);
      if (stream_.gcount() != wanted) {
        throw ImageReadError("read error");
      }
      done = out.size();
      position_ += static_cast<std::uint64_t>(wanted);
      break;
    }
    if (!buffered) {
      Fill();
    }
    // Copies whatever part of the request the window holds, then loops to refill for the
    // remainder.
    const auto at = static_cast<std::size_t>(position_ - bufferStart_);
    const std::size_t count = std::min(out.size() - done, bufferFilled_ - at);
    std::memcpy(out.data() + done, buffer_.data() + at, count);
    done += count;
    position_ += count;
  }
}

std::uint8_t FileSource::U8() {
  // Any position outside the window triggers Fill. Fill throws past the end and starts the new
  // window at position_, so the index below is 0 after a refill.
  if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferFilled_) {
    Fill();
  }
  return buffer_[static_cast<std::size_t>(position_++ - bufferStart_)];
}

}  // namespace pagefold
