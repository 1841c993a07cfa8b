// The XI files of tolvan-sf2xi: the shared encoder, with this tool's name as the tracker.
#pragma once

#include <cstdint>
#include <map>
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

// What tells an instrument apart from another, its name aside: its size and two 64-bit digests
// of its bytes. Worked out on its own, so that instruments built side by side get theirs as
// they are built.
struct XiKey {
  std::size_t size = 0;
  uint64_t digest[2] = {0, 0};
  bool operator==(const XiKey& o) const {
    return size == o.size && digest[0] == o.digest[0] && digest[1] == o.digest[1];
  }
};
XiKey xiKeyOf(const XiInstrument& inst);

// The same put together from keys of the instrument's samples (each over the sample's header
// and data as the file holds them), for instruments made of the same samples many times over:
// a key of its own kind, to be compared only with keys made the same way. It tells the same
// instruments apart as xiKeyOf does, as a file is its header, then the headers of its samples,
// then their data.
XiKey xiSampleKeyOf(const XiSample& s);
XiKey xiKeyOf(const XiInstrument& inst, const std::vector<XiKey>& sampleKeys);

// Writes each distinct instrument once: one that is, but for its name, an instrument entered
// before is not written again, and stays in that one's file. Which files are written depends on
// the order of entry alone, so the files are the same however many threads write them.
class XiFileSet {
public:
  // Enters inst (which must outlive write) to go to path: returns the path it is in, path or
  // the earlier instrument's.
  std::string add(const std::string& path, const XiInstrument& inst, const XiKey& key);
  // Writes the files entered on up to jobs threads. The paths that could not be written, each
  // with the reason.
  std::map<std::string, std::string> write(int jobs) const;

private:
  struct Entry {
    XiKey key;
    std::string path;
    const XiInstrument* inst;
  };
  std::vector<Entry> files_;
};
