#include "vorbis_sample.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rounding.h"

// The streams are decoded by libvorbisfile, which frees everything it allocated also when a
// stream is refused (libsndfile's Ogg reader leaks the codec setup of every stream whose
// headers are damaged: 5.8 KB each, unbounded over a bank of damaged samples).
namespace {
// libvorbisfile reads the stream through these callbacks, as if it were a file of its own.
struct Stream {
  const ByteSource* src;
  uint64_t offset, size, pos = 0;
};

std::size_t streamRead(void* into, std::size_t size, std::size_t n, void* user) {
  Stream& s = *static_cast<Stream*>(user);
  if (size == 0) return 0;
  uint64_t count = std::min<uint64_t>(uint64_t(size) * n, s.size - s.pos) / size * size;
  if (count > 0 && !s.src->read(s.offset + s.pos, into, count)) return 0;
  s.pos += count;
  return static_cast<std::size_t>(count / size);
}

int streamSeek(void* user, ogg_int64_t to, int whence) {
  Stream& s = *static_cast<Stream*>(user);
  int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(s.pos)
                 : whence == SEEK_END ? static_cast<int64_t>(s.size)
                                      : 0;
  int64_t at = base + to;
  if (at < 0 || at > static_cast<int64_t>(s.size)) return -1;
  s.pos = static_cast<uint64_t>(at);
  return 0;
}

long streamTell(void* user) { return static_cast<long>(static_cast<Stream*>(user)->pos); }

const char* vorbisError(int code) {
  switch (code) {
    case OV_EREAD: return "a read failed";
    case OV_ENOTVORBIS: return "not Vorbis data";
    case OV_EVERSION: return "a Vorbis version this decoder does not know";
    case OV_EBADHEADER: return "a damaged Vorbis header";
    case OV_EFAULT: return "an internal decoder error";
    case OV_EBADLINK: return "damaged data in the stream";
    default: return "damaged data";
  }
}

// A decoder open on the stream, its frame count checked; closed when it goes.
class Decoder {
public:
  Decoder(const ByteSource& src, uint64_t offset, uint64_t size, const std::string& name)
      : stream_{&src, offset, size}, name_(name) {
    ov_callbacks io{streamRead, streamSeek, nullptr, streamTell};
    // On a failure the decoder has freed what it allocated and must not be cleared.
    int r = ov_open_callbacks(&stream_, &file_, nullptr, 0, io);
    if (r < 0) fail(std::string("does not decode: ") + vorbisError(r));
    open_ = true;
    vorbis_info* info = ov_info(&file_, -1);
    ogg_int64_t total = ov_pcm_total(&file_, -1);
    // Silence compresses to almost nothing, so the compressed size says little about the
    // length; a sample of more than six minutes at 44.1 kHz (32 MB decoded) is taken for damage.
    constexpr ogg_int64_t kMaxFrames = ogg_int64_t{1} << 24;
    int channels = info ? info->channels : 0;
    if (channels != 1 || total < 0 || total > kMaxFrames) {
      fail("is not one mono stream (" + std::to_string(channels) + " channels, " +
           std::to_string(total) + " frames)");
    }
    frames_ = static_cast<uint32_t>(total);
  }
  ~Decoder() {
    if (open_) ov_clear(&file_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  uint32_t frames() const { return frames_; }

  // Read as floats and clamped: lossy coding can overshoot full scale a little, which 16-bit
  // reading would wrap. The level is the stored one, as Debian's FluidSynth (2.3.1) plays it:
  // 16 bits scaled by 32767 (FluidSynth 2.3.7 and later scale each sample to its own peak).
  std::vector<int16_t> decode() {
    std::vector<int16_t> out;
    out.reserve(frames_);
    while (out.size() < frames_) {
      float** pcm = nullptr;
      int section = 0;
      int want = static_cast<int>(std::min<std::size_t>(frames_ - out.size(), 4096));
      long got = ov_read_float(&file_, &pcm, want, &section);
      if (got == OV_HOLE) continue;  // a gap in the data: what follows still decodes
      if (got < 0) fail(std::string("does not decode: ") + vorbisError(static_cast<int>(got)));
      if (got == 0) break;
      for (long i = 0; i < got; i++) {
        double v = std::clamp(pcm[0][i] * 32768.0, -32768.0, 32767.0);
        out.push_back(static_cast<int16_t>(roundedLong(v)));
      }
    }
    return out;
  }

private:
  [[noreturn]] void fail(const std::string& what) {
    throw SoundFontError("the Ogg Vorbis data of sample \"" + name_ + "\" " + what);
  }

  Stream stream_;
  std::string name_;
  OggVorbis_File file_{};
  bool open_ = false;
  uint32_t frames_ = 0;
};
}  // namespace

uint32_t vorbisFrames(const ByteSource& src, uint64_t offset, uint64_t size,
                      const std::string& name) {
  return Decoder(src, offset, size, name).frames();
}

std::vector<int16_t> decodeVorbis(const ByteSource& src, uint64_t offset, uint64_t size,
                                  const std::string& name) {
  return Decoder(src, offset, size, name).decode();
}
