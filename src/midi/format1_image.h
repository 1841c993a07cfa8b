// The reader stage of the Format0 extension: turns the bytes of a RIFF "RMID" file or of a
// format 0 Standard MIDI File into the format 1 file the reader reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file at most this long is read into memory whole; a longer one is refused.
constexpr std::size_t kMaxMidiImage = 64u << 20;

struct Format1Image {
  std::vector<uint8_t> bytes;  // what the reader reads
  bool split = false;          // a format 0 track was split
};

// The "data" chunk of a RIFF "RMID" file; any other bytes as they are. False for a RIFF file
// that is not RMID or has no data chunk (it is not a MIDI file).
bool unwrapRmid(std::vector<uint8_t>& bytes);

// A format 0 file becomes the format 1 file that splits its one track into a first track of
// its meta and system-exclusive events and then one track per MIDI channel, in channel order,
// each event in its original order, every track ending where the original ended. Events are
// decoded exactly as the reader decodes them, so the rewritten file converts as the original
// would; where the reader would stop with an error (an unknown event, a file that ends early)
// the rewritten first track stops there too. Other files are left as they are.
Format1Image splitFormat0(std::vector<uint8_t> bytes);

class ByteReader;

// Opens what the reader reads of the file at the path: the file itself, or with `format0` the
// file read whole, unwrapped from RMID and split (`split` tells whether a format 0 track was).
// 0, or the reader's failure code: 1 it cannot be opened, 2 a RIFF file that is not RMID, 9
// longer than kMaxMidiImage.
int16_t openMidiSource(ByteReader& in, const char* path, bool format0, bool& split);

// Whether the file is one that only the Format0 extension reads: a format 0 Standard MIDI File
// or a RIFF RMID file.
bool needsFormat0(const std::string& path);
