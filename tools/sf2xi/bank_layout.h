// The RIFF structure of a SoundFont, checked before any of it is parsed: the "RIFF"/"sfbk" form,
// every chunk inside the one that holds it, and the chunks the format requires with record sizes
// that fit. A file that passes can be read chunk by chunk without reading past its end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A damaged or unsupported bank; the message says what is wrong and where.
struct SoundFontError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Random access to the bytes of a bank: a file on disk or bytes in memory.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads n bytes at offset; false when they are not all there.
  virtual bool read(uint64_t offset, void* into, std::size_t n) const = 0;
  std::vector<uint8_t> bytes(uint64_t offset, std::size_t n) const;
};

// Throws SoundFontError when the file cannot be opened.
std::unique_ptr<ByteSource> fileSource(const std::string& path);
std::unique_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes);

// The nine chunks of the "pdta" list, in the order the format lists them.
enum HydraChunk { kPhdr, kPbag, kPmod, kPgen, kInst, kIbag, kImod, kIgen, kShdr, kHydraChunks };

struct ChunkSpan {
  uint64_t offset = 0;  // of the chunk's data
  uint32_t size = 0;
  bool found = false;
};

struct BankLayout {
  int major = 0, minor = 0;  // "ifil": 2 for SoundFont 2, 3 for Ogg Vorbis compressed samples
  ChunkSpan smpl, sm24;
  std::array<ChunkSpan, kHydraChunks> hydra;
};

// Walks the chunks of the bank; throws SoundFontError at the first fault.
BankLayout checkBankLayout(const ByteSource& src);

// The record size of each chunk of the "pdta" list.
extern const std::array<uint32_t, kHydraChunks> kHydraRecordSize;
