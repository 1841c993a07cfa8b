// The XI files of tolvan-sf2xi: the shared encoder, with this tool's name as the tracker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xm/xi_encoder.h"

constexpr char kXiTrackerName[] = "tolvan-sf2xi";

// The whole file as bytes.
std::vector<uint8_t> encodeXi(const XiInstrument& inst);

class CommitGroup;

// Writes the file all or nothing; false when it cannot be written (no partial file is left).
// why, when given, gets the reason: why a target was refused (a planted link, say), or the
// system's reason for the failure.
bool writeXi(const std::string& path, const XiInstrument& inst, std::string* why = nullptr);

// While a group is set, writeXi hands each written file to it instead of committing it, so
// that a set's files are named together once all of them are written (nullptr: each at once).
void collectXiFiles(CommitGroup* group);

// Files the set is read from, each with what it is ("the SoundFont the set is built from"):
// writeXi refuses to write over any of them.
struct ProtectedFile {
  std::string path;
  std::string what;
};
void protectFromXiWrites(std::vector<ProtectedFile> files);

// The same, with a failure reported on stderr, with the reason where the target was refused.
bool writeXiSaying(const std::string& path, const XiInstrument& inst);

// Writes each distinct instrument once: one that is, but for its name, an instrument written
// before through the cache is not written again, and stays in that one's file. Instruments are
// told apart by their size and two 64-bit digests of their bytes.
class XiFileCache {
public:
  // file gets the path the instrument is in: path, or the earlier file. False, said on stderr,
  // when the file cannot be written.
  bool write(const std::string& path, const XiInstrument& inst, std::string& file);

private:
  struct Entry {
    std::size_t size;
    uint64_t digest[2];
    std::string path;
  };
  std::vector<Entry> files_;
};
