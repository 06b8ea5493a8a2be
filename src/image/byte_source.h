#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

// Bounds-checked reading of image bytes for the readers of our own (BMP, PNM, PCX, TGA, ICO,
// WBMP). A read that would go past the end raises ImageReadError, so a truncated or lying file
// can never make a reader touch memory it does not own.
namespace pagefold {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  virtual std::uint64_t Size() const = 0;
  virtual std::uint64_t Position() const = 0;
  // Moves to `offset`; raises when it lies beyond the end.
  virtual void Seek(std::uint64_t offset) = 0;
  // Fills `out` completely or raises.
  virtual void Read(std::span<std::uint8_t> out) = 0;
  virtual std::uint8_t U8() = 0;

  std::uint64_t Remaining() const { return Size() - Position(); }
  bool AtEnd() const { return Position() >= Size(); }
  void Skip(std::uint64_t count);
  std::uint16_t U16Le();
  std::uint32_t U32Le();
  std::int32_t I32Le() { return static_cast<std::int32_t>(U32Le()); }
  // `count` bytes; the size is checked against what remains before anything is allocated.
  std::vector<std::uint8_t> Bytes(std::uint64_t count);
};

// Bytes already in memory; the caller keeps them alive.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t Size() const override { return bytes_.size(); }
  std::uint64_t Position() const override { return position_; }
  void Seek(std::uint64_t offset) override;
  void Read(std::span<std::uint8_t> out) override;
  std::uint8_t U8() override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A file read through a buffer, so that byte-by-byte decoders (RLE, text) stay fast.
class FileSource final : public ByteSource {
 public:
  // Raises ImageReadError when the file cannot be opened.
  explicit FileSource(const std::string& path);

  std::uint64_t Size() const override { return size_; }
  std::uint64_t Position() const override { return position_; }
  void Seek(std::uint64_t offset) override;
  void Read(std::span<std::uint8_t> out) override;
  std::uint8_t U8() override;

 private:
  void Fill();

  std::ifstream stream_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  std::size_t bufferFilled_ = 0;
};

}  // namespace pagefold
