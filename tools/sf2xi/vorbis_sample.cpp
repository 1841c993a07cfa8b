#include "vorbis_sample.h"

#include <sndfile.h>

namespace {
// libsndfile reads the stream through these callbacks, as if it were a file of its own.
struct Stream {
  const ByteSource* src;
  uint64_t offset, size, pos = 0;
};

sf_count_t streamLength(void* user) { return static_cast<sf_count_t>(static_cast<Stream*>(user)->size); }

sf_count_t streamSeek(sf_count_t to, int whence, void* user) {
  Stream& s = *static_cast<Stream*>(user);
  sf_count_t base = whence == SEEK_CUR ? static_cast<sf_count_t>(s.pos)
                    : whence == SEEK_END ? static_cast<sf_count_t>(s.size)
                                         : 0;
  sf_count_t at = base + to;
  if (at < 0 || at > static_cast<sf_count_t>(s.size)) return -1;
  s.pos = static_cast<uint64_t>(at);
  return at;
}

sf_count_t streamRead(void* into, sf_count_t n, void* user) {
  Stream& s = *static_cast<Stream*>(user);
  uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), s.size - s.pos);
  if (count > 0 && !s.src->read(s.offset + s.pos, into, count)) return 0;
  s.pos += count;
  return static_cast<sf_count_t>(count);
}

sf_count_t streamTell(void* user) { return static_cast<sf_count_t>(static_cast<Stream*>(user)->pos); }
}  // namespace

std::vector<int16_t> decodeVorbis(const ByteSource& src, uint64_t offset, uint64_t size,
                                  const std::string& name) {
  Stream stream{&src, offset, size};
  SF_VIRTUAL_IO io{streamLength, streamSeek, streamRead, nullptr, streamTell};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &stream);
  if (!f) {
    throw SoundFontError("the Ogg Vorbis data of sample \"" + name +
                         "\" does not decode: " + sf_strerror(nullptr));
  }
  // A sample holds at most as many frames as 64 times its compressed bytes: more is damage.
  bool sane = info.channels == 1 && info.frames >= 0 &&
              static_cast<uint64_t>(info.frames) <= 64 * size + 4096;
  std::vector<int16_t> out;
  if (sane) {
    out.resize(static_cast<std::size_t>(info.frames));
    sf_command(f, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);  // no clipping of loud samples
    out.resize(static_cast<std::size_t>(sf_readf_short(f, out.data(), info.frames)));
  }
  sf_close(f);
  if (!sane) {
    throw SoundFontError("the Ogg Vorbis data of sample \"" + name + "\" is not one mono stream");
  }
  return out;
}
