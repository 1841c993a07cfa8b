/*
 * Writes instruments as XI files and finds those that would come out alike. A write is refused if
 * its path reaches a protected input; otherwise the encoded bytes go to a SafeFile, which is
 * committed at once or handed to a shared CommitGroup. The group and the protected list are plain
 * globals, to be set before threads start writing. XiFileSet keeps one entry for each distinct
 * key, then writes the entries in parallel.
 */
#include "xi_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "parallel_tasks.h"
#include "platform/commit_group.h"
#include "platform/error_text.h"
#include "platform/safe_file.h"
#include "platform/same_file.h"
#include "xm/xi_file.h"

namespace {
// Null means that each file is committed on its own. The group is not owned here and must outlive
// the writes.
CommitGroup* collecting = nullptr;
std::mutex collectingLock;  // the programs of a set are written from several threads
std::vector<ProtectedFile> inputs;

// What the path is among the protected files, or empty.
std::string protectedAs(const std::string& path) {
  std::vector<std::string> paths;
  for (const ProtectedFile& f : inputs) paths.push_back(f.path);
  std::string input = inputReachedBy(path, paths);
  for (const ProtectedFile& f : inputs) {
    if (!input.empty() && f.path == input) return f.what;
  }
  return std::string();
}

std::string reasonOf(const SafeFile& file) {
  // A refusal by SafeFile itself says more than an error code; EIO stands in where no code was
  // recorded.
  if (!file.refusal().empty()) return file.refusal();
  int error = lastWriteError();
  return errorText(error != 0 ? error : EIO);
}
}  // namespace

std::vector<uint8_t> encodeXi(const XiInstrument& inst) {
  return xiFileBytes(inst, kXiTrackerName);
}

void collectXiFiles(CommitGroup* group) { collecting = group; }

void protectFromXiWrites(std::vector<ProtectedFile> files) { inputs = std::move(files); }

bool writeXi(const std::string& path, const XiInstrument& inst, std::string* why) {
  std::string input = protectedAs(path);
  if (!input.empty()) {
    if (why) *why = "it is " + input;
    return false;
  }
  std::vector<uint8_t> bytes = encodeXi(inst);
  auto file = std::make_unique<SafeFile>();
  if (file->open(path) && file->write(bytes.data(), bytes.size())) {
    // With a group, true means only that the group took the file: it is not committed yet. The
    // lock covers just the hand-over, so encoding and writing still run in parallel.
    if (!collecting && file->commit()) return true;
    // The set is committed once the rest is built: its disk writes can go on meanwhile.
    if (collecting && file->finishAndStartWriteback()) {
      std::lock_guard<std::mutex> hold(collectingLock);
      if (collecting->add(std::move(file))) return true;
    }
  }
  // The file may have been moved into the group's add() by now, so it can be null here.
  if (why) *why = file ? reasonOf(*file) : errorText(lastWriteError() ? lastWriteError() : EIO);
  return false;
}

bool writeXiSaying(const std::string& path, const XiInstrument& inst) {
  std::string why;
  if (writeXi(path, inst, &why)) return true;
  std::fprintf(stderr, "tolvan-sf2xi: %s: can't write the instrument file%s%s\n", path.c_str(),
               why.empty() ? "" : ": ", why.c_str());
  return false;
}

namespace {
constexpr std::size_t kNameField = 22;  // the bytes of the instrument's name in the header

// A second digest beside std::hash, eight bytes a step (the tail as one more word).
uint64_t wordDigest(const uint8_t* bytes, std::size_t size) {
  // The size goes into the seed because the tail is padded with zeros: without it, 3 bytes and the
  // same 3 with a zero after them would digest alike.
  uint64_t h = 0x9e3779b97f4a7c15ull ^ size;
  std::size_t n = size / 8 * 8;
  for (std::size_t i = 0; i < n; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes + n, size - n);
  h = (h ^ tail) * 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 32);
}

XiKey digestOf(const uint8_t* bytes, std::size_t size) {
  std::string_view view(reinterpret_cast<const char*>(bytes), size);
  XiKey key;
  key.size = size;
  // std::hash is only sure to repeat within one run, so keys are for comparing in memory, not for
  // storing.
  key.digest[0] = std::hash<std::string_view>{}(view);
  key.digest[1] = wordDigest(bytes, size);
  return key;
}

// The file's bytes with the name's field blank: what the instrument encodes to unnamed.
std::vector<uint8_t> unnamedBytes(const XiInstrument& inst) {
  std::vector<uint8_t> bytes = encodeXi(inst);
  std::memset(bytes.data() + XiHeader::kName, 0, kNameField);
  return bytes;
}
}  // namespace

XiKey xiKeyOf(const XiInstrument& inst) {
  std::vector<uint8_t> bytes = unnamedBytes(inst);
  return digestOf(bytes.data(), bytes.size());
}

XiKey xiSampleKeyOf(const XiSample& s) {
  XiInstrument one;
  one.samples = {s};
  std::vector<uint8_t> bytes = encodeXi(one);
  return digestOf(bytes.data() + XiHeader::kSize, bytes.size() - XiHeader::kSize);
}

XiKey xiKeyOf(const XiInstrument& inst, const std::vector<XiKey>& sampleKeys) {
  // The header alone: it holds the number of samples, not what they hold.
  XiInstrument head;
  head.keyMap = inst.keyMap;
  head.envelope = inst.envelope;
  head.vibrato = inst.vibrato;
  // Blank samples give the header the right count without encoding any sound.
  head.samples.resize(inst.samples.size());
  std::vector<uint8_t> bytes = unnamedBytes(head);
  XiKey key = digestOf(bytes.data(), XiHeader::kSize);
  for (const XiKey& k : sampleKeys) {
    key.size += k.size;
    for (int i = 0; i < 2; i++) {
      // Multiplying after each sample makes the order count. sampleKeys must hold the keys of
      // inst.samples in their order, and the result generally differs from the one-argument
      // xiKeyOf(), so one set should use one kind.
      key.digest[i] = (key.digest[i] ^ k.digest[i] ^ k.size) * 0x9e3779b97f4a7c15ull;
      key.digest[i] ^= key.digest[i] >> 31;
    }
  }
  return key;
}

std::string XiFileSet::add(const std::string& path, const XiInstrument& inst, const XiKey& key) {
  for (const Entry& f : files_) {
    // Callers must use the path returned, which is the earlier file's when the contents match.
    if (f.key == key) return f.path;
  }
  // Only the address is kept: the instrument must live unchanged until write() is done.
  files_.push_back({key, path, &inst});
  return path;
}

std::map<std::string, std::string> XiFileSet::write(int jobs) const {
  std::vector<std::string> why(files_.size());
  // Bytes rather than vector<bool>, whose neighbouring flags share a word and could not be set
  // from several threads.
  std::vector<char> written(files_.size(), 0);
  runTasks(files_.size(), jobs, [&](std::size_t i, int) {
    written[i] = writeXi(files_[i].path, *files_[i].inst, &why[i]);
  });
  std::map<std::string, std::string> failed;
  for (std::size_t i = 0; i < files_.size(); i++) {
    if (!written[i]) failed[files_[i].path] = why[i];
  }
  return failed;
}
