/*
 * Finds where the parts of a SoundFont lie, reading little more than chunk headers, and stops with
 * a message at the first thing that does not fit. checkBankLayout drives the walk: checkHeader
 * fixes the end of the RIFF data, chunksIn lists the chunks in that range, listChunks descends
 * into one LIST and spanOf picks a chunk by name. All of them read through a ByteSource, so a file
 * and a memory buffer take the same path. The result holds offsets and sizes, not sample data.
 */
#include "bank_layout.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/error_text.h"
#include "platform/regular_file.h"

namespace {
// Indexed by HydraChunk, so the order must match that enum and kHydraRecordSize.
const char* const kHydraIds[kHydraChunks] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                             "ibag", "imod", "igen", "shdr"};

class FileSource : public ByteSource {
public:
  // Takes over f, which the destructor closes; size is the bound that read checks against.
  FileSource(std::FILE* f, uint64_t size) : f_(f), size_(size) {}
  ~FileSource() override { std::fclose(f_); }
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, void* into, std::size_t n) const override {
    // Subtracting instead of adding keeps a huge offset plus n from wrapping round, and the first
    // test keeps the subtraction from going below zero. With 100 bytes, offset 96 allows n up to
    // 4.
    if (offset > size_ || n > size_ - offset) return false;
    // Seeking first lets reads come in any order, but they share one stream position even though
    // read is const.
    return fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(into, 1, n, f_) == n;
  }

private:
  std::FILE* f_;
  uint64_t size_;
};

class MemorySource : public ByteSource {
public:
  explicit MemorySource(std::vector<uint8_t> b) : b_(std::move(b)) {}
  uint64_t size() const override { return b_.size(); }
  bool read(uint64_t offset, void* into, std::size_t n) const override {
    if (offset > b_.size() || n > b_.size() - offset) return false;
    // An empty vector may give a null data(), which memcpy must not be handed even for zero bytes.
    if (n > 0) std::memcpy(into, b_.data() + offset, n);
    return true;
  }

private:
  std::vector<uint8_t> b_;
};

std::string idText(const uint8_t* p) {
  std::string s;
  // Unprintable bytes become '?', so a damaged name can still be shown in an error message.
  for (int i = 0; i < 4; i++) s += p[i] >= 32 && p[i] < 127 ? static_cast<char>(p[i]) : '?';
  return s;
}

[[noreturn]] void fail(const std::string& what) { throw SoundFontError(what); }

struct Chunk {
  std::string id;
  uint64_t offset = 0;  // of the data
  uint32_t size = 0;
};

// Whether a chunk header at `at` has a printable name and a size that ends by `to`.
bool plausibleChunk(const ByteSource& src, uint64_t at, uint64_t to) {
  uint8_t h[8];
  // This test also keeps to - at - 8 below from wrapping to a huge limit.
  if (at + 8 > to || !src.read(at, h, 8)) return false;
  for (int i = 0; i < 4; i++) {
    if (h[i] < 32 || h[i] > 126) return false;
  }
  return get32le(h + 4) <= to - at - 8;
}

// Where the chunk after one ending at end begins: after the pad byte of an odd size, unless
// the bank leaves the pad out (some SoundFont 3 writers do) and a chunk starts at once.
uint64_t nextChunk(const ByteSource& src, uint64_t end, bool odd, uint64_t to) {
  if (!odd) return end;
  // The padded position wins whenever it looks like a chunk. For 5 data bytes at 20, the end is
  // 25: the next chunk is taken at 26, and at 25 only if 26 does not fit and 25 does.
  if (!plausibleChunk(src, end + 1, to) && plausibleChunk(src, end, to)) return end;
  return end + 1;
}

// The chunks in [from, to) of the file, each checked to end inside that range.
std::vector<Chunk> chunksIn(const ByteSource& src, uint64_t from, uint64_t to,
                            const std::string& where) {
  std::vector<Chunk> out;
  uint64_t pos = from;
  while (pos + 8 <= to) {
    uint8_t h[8];
    if (!src.read(pos, h, 8)) fail("the file is cut short inside " + where);
    Chunk c{idText(h), pos + 8, get32le(h + 4)};
    // The loop condition guarantees c.offset <= to, so the subtraction cannot wrap.
    if (c.size > to - c.offset) {
      fail("chunk \"" + c.id + "\" at byte " + std::to_string(pos) + " declares " +
           std::to_string(c.size) + " bytes, more than " + where + " holds");
    }
    out.push_back(c);
    // After an odd last chunk this can be one past the range, which simply ends the loop.
    pos = nextChunk(src, c.offset + c.size, c.size & 1, to);
  }
  return out;  // fewer than 8 bytes left over are padding
}

// The chunks of the LIST chunk of the given type, or nothing when there is none.
std::vector<Chunk> listChunks(const ByteSource& src, const std::vector<Chunk>& top,
                              const char* type, bool& found) {
  // Tells a list that is present but empty from one that is absent, as both return no chunks.
  found = false;
  for (const Chunk& c : top) {
    if (c.id != "LIST" || c.size < 4) continue;
    uint8_t t[4];
    if (!src.read(c.offset, t, 4) || std::memcmp(t, type, 4) != 0) continue;
    found = true;
    // The first list of the type wins and later ones are ignored. Its chunks start after the
    // 4-byte type, which the size test above has made sure is there.
    return chunksIn(src, c.offset + 4, c.offset + c.size, std::string("the ") + type + " list");
  }
  return {};
}

// Returns the first chunk of that name; when there is none, the default span has found set to
// false.
ChunkSpan spanOf(const std::vector<Chunk>& chunks, const char* id) {
  for (const Chunk& c : chunks) {
    if (c.id == id) return ChunkSpan{c.offset, c.size, true};
  }
  return {};
}

void checkHeader(const ByteSource& src, uint64_t& riffEnd) {
  uint8_t h[12];
  if (src.size() < 12 || !src.read(0, h, 12)) {
    // Too short for a header: a file that at least starts with "RIFF" is reported as cut short,
    // anything else as a foreign format.
    fail(src.size() >= 4 && src.read(0, h, 4) && std::memcmp(h, "RIFF", 4) == 0
             ? "the file is cut short: " + std::to_string(src.size()) + " bytes"
             : "Not a RIFF file");
  }
  if (std::memcmp(h, "RIFX", 4) == 0) fail("a big-endian RIFX file, not a SoundFont");
  if (std::memcmp(h, "RIFF", 4) != 0) fail("Not a RIFF file");
  if (std::memcmp(h + 8, "sfbk", 4) != 0) {
    fail("a RIFF file of form \"" + idText(h + 8) + "\", not a SoundFont (\"sfbk\")");
  }
  // The declared size counts from byte 8 and includes the 4-byte form type, hence the minimum of
  // 4. A file of 1000 bytes may declare at most 992; bytes after the declared end are ignored.
  uint64_t declared = get32le(h + 4);
  if (declared < 4) fail("the RIFF chunk declares " + std::to_string(declared) + " bytes");
  if (declared > src.size() - 8) {
    fail("the file is cut short: its RIFF chunk declares " + std::to_string(declared + 8) +
         " bytes, the file holds " + std::to_string(src.size()));
  }
  riffEnd = 8 + declared;
}
}  // namespace

const std::array<uint32_t, kHydraChunks> kHydraRecordSize = {38, 4, 10, 4, 22, 4, 10, 4, 46};

std::vector<uint8_t> ByteSource::bytes(uint64_t offset, std::size_t n) const {
  std::vector<uint8_t> out(n);
  if (!read(offset, out.data(), n)) fail("the file is cut short");
  return out;
}

std::unique_ptr<ByteSource> fileSource(const std::string& path) {
  // A FIFO or a device is refused at once, without waiting for a writer.
  uint64_t size = 0;
  int fd = openRegularFile(path.c_str(), &size);
  if (fd < 0 && errno == EINVAL) fail("can't read the file: it is not a regular file");
  if (fd < 0) fail("can't open the file: " + errorText(errno));
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    // Saved first because close may overwrite errno.
    int error = errno;
    ::close(fd);
    fail("can't open the file: " + errorText(error));
  }
  return std::make_unique<FileSource>(f, size);
}

std::unique_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

BankLayout checkBankLayout(const ByteSource& src) {
  uint64_t riffEnd = 0;
  checkHeader(src, riffEnd);
  // Starts at 12, just past the RIFF header and the form type.
  std::vector<Chunk> top = chunksIn(src, 12, riffEnd, "the RIFF chunk");
  BankLayout layout;
  bool info = false, sdta = false, pdta = false;
  std::vector<Chunk> infoChunks = listChunks(src, top, "INFO", info);
  ChunkSpan ifil = spanOf(infoChunks, "ifil");
  // The size test must come before the 4-byte read of the version below.
  if (!info || !ifil.found || ifil.size < 4) fail("no version (\"ifil\" in the INFO list)");
  std::vector<uint8_t> v = src.bytes(ifil.offset, 4);
  layout.major = get16le(v.data());
  layout.minor = get16le(v.data() + 2);
  if (layout.major != 2 && layout.major != 3) {
    fail("SoundFont version " + std::to_string(layout.major) + " (2 and 3 are read)");
  }
  std::vector<Chunk> sampleChunks = listChunks(src, top, "sdta", sdta);
  layout.smpl = spanOf(sampleChunks, "smpl");
  // Optional: when it is absent the span stays unfound and no error is raised.
  layout.sm24 = spanOf(sampleChunks, "sm24");
  if (!sdta || !layout.smpl.found) fail("no sample data (\"smpl\" in the sdta list)");
  std::vector<Chunk> hydra = listChunks(src, top, "pdta", pdta);
  if (!pdta) fail("no preset data (the pdta list)");
  for (int i = 0; i < kHydraChunks; i++) {
    layout.hydra[i] = spanOf(hydra, kHydraIds[i]);
    const ChunkSpan& c = layout.hydra[i];
    // The two modulator chunks may be empty; the others must hold at least one record.
    bool needsRecord = i != kPmod && i != kImod;
    if (!c.found) fail(std::string("no \"") + kHydraIds[i] + "\" chunk in the pdta list");
    // For "phdr", with records of 38 bytes, 76 bytes pass as two records, while 80 or 0 fail.
    if (c.size % kHydraRecordSize[i] != 0 || (needsRecord && c.size == 0)) {
      fail(std::string("the \"") + kHydraIds[i] + "\" chunk holds " + std::to_string(c.size) +
           " bytes, not whole records of " + std::to_string(kHydraRecordSize[i]));
    }
  }
  return layout;
}
