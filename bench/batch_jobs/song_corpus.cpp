/*
 * Collects the songs once into memory, then writes them to a folder as they are and with scaled
 * timing until enough files exist. Each variant is made from the original bytes, chunk by chunk,
 * not from the previous variant. An empty byte vector stands for failure throughout: an unreadable
 * file and a song that cannot be scaled both end up skipped, not reported.
 */
#include "song_corpus.h"

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
SongBytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return SongBytes(std::istreambuf_iterator<char>(in), {});
}

// The caller must have checked that four bytes exist at this offset. The top byte is cast first
// because a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t le32(const SongBytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t be32(const SongBytes& b, std::size_t at) {
  return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
void putBe32(SongBytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// The MIDI lumps of a WAD file (its directory: offset, size, name).
void wadSongs(const std::string& path, std::vector<SongBytes>& out) {
  SongBytes wad = readAll(path);
  // A WAD that could not be opened reads as empty and also leaves here, so a missing package
  // simply adds no songs.
  if (wad.size() < 12) return;
  uint32_t lumps = le32(wad, 4), dir = le32(wad, 8);
  for (uint32_t i = 0; i < lumps && dir + 16 * (i + 1) <= wad.size(); ++i) {
    uint32_t at = le32(wad, dir + 16 * i), size = le32(wad, dir + 16 * i + 4);
    if (size > 14 && at + size <= wad.size() && std::equal(wad.begin() + at,
                                                            wad.begin() + at + 4, "MThd")) {
      out.emplace_back(wad.begin() + at, wad.begin() + at + size);
    }
  }
}

// Reads at most four bytes of seven bits, high group first: 0x81 0x48 gives 1 * 128 + 72 = 200. On
// failure the position has still moved.
bool readVlq(const SongBytes& b, std::size_t& at, std::size_t end, uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4 && at < end; ++i) {
    uint8_t c = b[at++];
    v = v << 7 | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}
// Groups are collected low first and written back to front; only the last byte written, tmp[0],
// lacks the continuation bit. The do-while gives zero its one byte.
void putVlq(SongBytes& b, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n-- > 0) b.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
}

// One track with its delta times multiplied; false on bytes this does not follow.
bool scaleTrack(const SongBytes& b, std::size_t at, std::size_t end, uint32_t factor,
                SongBytes& out) {
  uint8_t status = 0;
  while (at < end) {
    uint32_t delta;
    if (!readVlq(b, at, end, delta) || at >= end) return false;
    // The largest value four bytes of seven bits can hold; the product is taken in 64 bits so that
    // it cannot wrap before the test.
    if (uint64_t(delta) * factor > 0x0FFFFFFF) return false;
    putVlq(out, delta * factor);
    std::size_t start = at;
    uint8_t c = b[at];
    if (c == 0xFF || c == 0xF0 || c == 0xF7) {
      at += c == 0xFF ? 2 : 1;
      uint32_t len;
      if (!readVlq(b, at, end, len) || at + len > end) return false;
      at += len;
    } else {
      if (c & 0x80) {
        status = c;
        ++at;
      }
      // A data byte with no earlier status to repeat cannot be interpreted.
      if (!status) return false;
      int kind = status & 0xF0;
      at += (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      if (at > end) return false;
      if (!(c & 0x80)) out.push_back(status);  // running status written out in full
    }
    out.insert(out.end(), b.begin() + start, b.begin() + at);
  }
  return true;
}
}  // namespace

std::vector<SongBytes> debianSongs() {
  std::vector<SongBytes> songs;
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("/usr/share/games/openttd/baseset/openmsx", ec)) {
    if (e.path().extension() == ".mid") names.push_back(e.path().string());
  }
  // Directory order is unspecified, and the position in this list becomes the number in the corpus
  // file names.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) songs.push_back(readAll(n));
  for (const char* wad : {"/usr/share/games/doom/freedoom1.wad",
                          "/usr/share/games/doom/freedoom2.wad"}) {
    wadSongs(wad, songs);
  }
  return songs;
}

SongBytes withDivisionTimes(const SongBytes& song, uint32_t factor) {
  if (song.size() < 14 || be32(song, 4) != 6) return {};
  uint32_t division = uint32_t(song[12]) << 8 | song[13];
  // A set top bit means SMPTE time, not ticks per quarter note. A division of 960 allows factor 34
  // (32640) but not 35 (33600).
  if (division & 0x8000 || division * factor >= 0x8000) return {};
  SongBytes out(song.begin(), song.begin() + 12);
  out.push_back(static_cast<uint8_t>(division * factor >> 8));
  out.push_back(static_cast<uint8_t>(division * factor));
  for (std::size_t at = 14; at + 8 <= song.size();) {
    uint32_t len = be32(song, at + 4);
    std::size_t end = at + 8 + len;
    if (end > song.size()) return {};
    out.insert(out.end(), song.begin() + at, song.begin() + at + 4);
    SongBytes track;
    if (std::equal(song.begin() + at, song.begin() + at + 4, "MTrk")) {
      if (!scaleTrack(song, at + 8, end, factor, track)) return {};
    } else {
      track.assign(song.begin() + at + 8, song.begin() + end);
    }
    // The length is taken after scaling, since longer delta times and written-out statuses can
    // make the track grow.
    putBe32(out, static_cast<uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    at = end;
  }
  return out;
}

int writeCorpus(const std::string& folder, int count) {
  std::vector<SongBytes> songs = debianSongs();
  fs::create_directories(folder);
  int written = 0;
  // All originals come first, then every song at factor 2, and so on; the result falls short of
  // count if factor 64 is used up.
  for (uint32_t factor = 1; factor <= 64 && written < count; ++factor) {
    for (std::size_t i = 0; i < songs.size() && written < count; ++i) {
      SongBytes v = factor == 1 ? songs[i] : withDivisionTimes(songs[i], factor);
      if (v.empty()) continue;
      char name[64];
      std::snprintf(name, sizeof name, "/s%03zu-x%02u.mid", i, factor);
      std::ofstream(folder + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
      ++written;
    }
  }
  return written;
}
