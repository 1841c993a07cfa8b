// The XM file writer: module header, packed patterns, and every instrument copied from its XI
// file. The module goes to a temporary file that replaces the target only when all of it was
// written, so a failure never leaves a partial module or harms an existing file.
#include "xm/xm_writer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/conv_error.h"
#include "core/progress.h"
#include "platform/safe_file.h"
#include "xm/xi_file.h"
#include "xm/envelope_scale.h"
#include "xm/xm_records.h"

namespace {
// The buffer of one packed pattern; sample data is copied from file to file.
constexpr std::size_t kWorkBufferSize = 20000;
static_assert(kMaxPackedPattern <= kWorkBufferSize);

// A failure of one stage: the code for convError() and, for the XI codes, the XI file.
struct WriteFailure {
  int16_t code = 0;
  const char* xiFile = nullptr;
};

// The samples of the instrument being copied: their lengths, which are dropped, and which of
// those no note plays at all.
struct SampleLengths {
  uint32_t length[kMaxXiSamples];
  bool dropped[kMaxXiSamples];
  bool unplayed[kMaxXiSamples];
};

class XmWriter {
public:
  XmWriter(const XmModuleView& module, SafeFile& out)
      : module_(module), buffer_(kWorkBufferSize), out_(out) {}
  WriteFailure run();  // the whole module into the open file, not committed

private:
  bool layoutIsValid() const;
  bool writePatterns(ProgInt& progress);
  bool writePattern(const PatternCell* cells, int rows);
  WriteFailure writeInstruments(ProgInt& progress);
  WriteFailure writeInstrument(uint8_t entry, std::size_t index);
  void markUnplayed(std::size_t index, const XiHeader& header, SampleLengths& s) const;
  const char* xiFileOf(uint8_t entry) const;
  const uint8_t* drumMarksOf(uint8_t entry) const;
  WriteFailure copySampleHeaders(ByteReader& xi, uint16_t count, const uint8_t* drumUsed,
                                 SampleLengths& s);
  WriteFailure copySampleData(ByteReader& xi, uint16_t count, const SampleLengths& s);
  uint16_t headerValue(std::size_t offset) const { return module_.header.get(offset); }

  const XmModuleView& module_;
  std::vector<uint8_t> buffer_;
  SafeFile& out_;
  const char* xiName_ = nullptr;  // the XI file being copied
};

WriteFailure xiFailure(int16_t code, const char* file) { return WriteFailure{code, file}; }
const WriteFailure kWriteFailed{kCantCreateFile, nullptr};
const WriteFailure kDone{0, nullptr};

// The packed width is the module's channel count; the cells were laid out with rows of
// cellsPerRow cells, which the conversion makes equal to it.
bool XmWriter::layoutIsValid() const {
  int channels = headerValue(XmModuleHeader::kChannels);
  return channels >= 1 && channels <= kMaxXmChannels && channels <= module_.cellsPerRow;
}

WriteFailure XmWriter::run() {
  if (!layoutIsValid()) return kWriteFailed;
  int16_t steps = static_cast<int16_t>(headerValue(XmModuleHeader::kPatterns) +
                                       headerValue(XmModuleHeader::kInstruments) + 1);
  ProgInt progress(steps, "Writing XM File");
  if (!out_.write(module_.header.bytes, XmModuleHeader::kSize)) return kWriteFailed;
  ++progress;
  if (!writePatterns(progress)) return kWriteFailed;
  WriteFailure failure = writeInstruments(progress);
  if (failure.code != 0) return failure;
  return out_.ok() ? kDone : kWriteFailed;
}

// Writes as many patterns as the header counts, in the order of the pattern list.
bool XmWriter::writePatterns(ProgInt& progress) {
  for (int n = 0; n < headerValue(XmModuleHeader::kPatterns); ++n) {
    pumpMessages();
    std::size_t i = static_cast<std::size_t>(n);
    int rows = i < module_.patternRows.size() ? module_.patternRows[i] : kRowsPerPattern;
    if (!writePattern(i < module_.patterns.size() ? module_.patterns[i] : nullptr, rows)) {
      return false;
    }
    ++progress;
  }
  return true;
}

// A missing pattern (the list shorter than the header says) is written as an empty pattern, so
// the file stays consistent with its header.
bool XmWriter::writePattern(const PatternCell* cells, int rows) {
  std::size_t packed = packPattern(cells, headerValue(XmModuleHeader::kChannels),
                                   module_.cellsPerRow, buffer_.data(), rows);
  XmPatternHeader h =
      makePatternHeader(static_cast<uint16_t>(packed), static_cast<uint16_t>(rows));
  return out_.write(h.bytes, XmPatternHeader::kSize) && out_.write(buffer_.data(), packed);
}

// Instruments follow the instrument table up to its first 0 entry.
WriteFailure XmWriter::writeInstruments(ProgInt& progress) {
  std::span<const uint8_t> table = module_.instrumentTable;
  for (std::size_t j = 1; j < table.size() && table[j] != 0; ++j) {
    pumpMessages();
    WriteFailure failure = writeInstrument(table[j], j - 1);
    if (failure.code != 0) return failure;
    ++progress;
  }
  return kDone;
}

// Entry 200 is the drum kit and entries above it its further parts; any other entry is a
// program number + 1.
const char* XmWriter::xiFileOf(uint8_t entry) const {
  if (entry == kDrumInstrument) return module_.settings.drumInst;
  std::size_t part = static_cast<std::size_t>(entry - kDrumPartInstrument);
  if (entry >= kDrumPartInstrument && part < module_.drumParts.size()) {
    return module_.drumParts[part].file;
  }
  if (entry >= 1 && entry <= kPrograms) return module_.settings.inst[entry - 1];
  return "";
}

// The used-sample marks of the drum kit or one of its further parts; null for other entries.
const uint8_t* XmWriter::drumMarksOf(uint8_t entry) const {
  if (entry == kDrumInstrument) return module_.drumSampleUsed.data();
  std::size_t part = static_cast<std::size_t>(entry - kDrumPartInstrument);
  if (entry >= kDrumPartInstrument && part < module_.drumParts.size()) {
    return module_.drumParts[part].sampleUsed;
  }
  return nullptr;
}

// UnusedSamples: marks the samples of instrument `index` that no note placed with it maps to.
void XmWriter::markUnplayed(std::size_t index, const XiHeader& header, SampleLengths& s) const {
  if (index >= module_.playedNotes.size()) return;
  std::fill(std::begin(s.unplayed), std::end(s.unplayed), true);
  const XmNoteSet& notes = module_.playedNotes[index];
  for (std::size_t n = 0; n < notes.size(); ++n) {
    uint8_t sample = header.bytes[XiHeader::kSampleMap + n];
    if (notes[n] && sample < kMaxXiSamples) s.unplayed[sample] = false;
  }
}

WriteFailure XmWriter::writeInstrument(uint8_t entry, std::size_t index) {
  xiName_ = xiFileOf(entry);
  ByteReader xi;
  XiHeader header;
  int16_t code = openXi(xiName_, xi, header);
  if (code != 0) return xiFailure(code, xiName_);
  if (module_.envelopeFactor != 1.0) scaleEnvelopes(header, module_.envelopeFactor);
  XmInstrumentHeader ih = makeInstrumentHeader(header);
  if (!out_.write(ih.bytes, XmInstrumentHeader::kSize)) return kWriteFailed;
  SampleLengths samples{};
  markUnplayed(index, header, samples);
  uint16_t count = header.sampleCount();
  WriteFailure failure = copySampleHeaders(xi, count, drumMarksOf(entry), samples);
  if (failure.code == 0) failure = copySampleData(xi, count, samples);
  return failure;
}

// Copies the sample headers; with bit 1 of the optimisation set, a drum sample that no note
// played (drumUsed: the marks of the kit or kit part, null for other instruments) keeps its
// header with length 0 and no name, and its data is left out; so does a sample marked unplayed,
// with no loop either.
WriteFailure XmWriter::copySampleHeaders(ByteReader& xi, uint16_t count, const uint8_t* drumUsed,
                                         SampleLengths& s) {
  bool dropUnused = drumUsed && (module_.settings.optimization & 2) != 0;
  for (uint16_t i = 0; i < count; ++i) {
    XmSampleHeader h;
    xi.read(h.bytes, XmSampleHeader::kSize);
    // The file ends before its sample headers.
    if (!xi.ok()) return xiFailure(kNotAnXiFile, xiName_);
    s.length[i] = h.length();
    s.dropped[i] = (dropUnused && drumUsed[i] == 0) || s.unplayed[i];
    if (s.dropped[i]) {
      put32le(h.bytes + XmSampleHeader::kLength, 0);
      std::memset(h.bytes + XmSampleHeader::kName, 0, 22);
    }
    if (s.unplayed[i]) {  // nor a loop that points into the data left out
      put32le(h.bytes + XmSampleHeader::kLoopStart, 0);
      put32le(h.bytes + XmSampleHeader::kLoopLength, 0);
      h.bytes[XmSampleHeader::kType] = static_cast<uint8_t>(h.bytes[XmSampleHeader::kType] & ~3u);
    }
    if (!out_.write(h.bytes, XmSampleHeader::kSize)) return kWriteFailed;
  }
  return kDone;
}

// Copies each sample's data as it stands in the XI file, inside the kernel where the files allow
// it; a dropped sample's data is skipped so that the next sample starts at the right place. Data
// that the file lacks refuses the file. Kept samples that follow each other are copied in one
// go: each copy has a cost of its own, and an instrument holds up to 16 samples.
WriteFailure XmWriter::copySampleData(ByteReader& xi, uint16_t count, const SampleLengths& s) {
  for (uint16_t i = 0; i < count;) {
    uint64_t length = s.length[i];
    uint16_t next = static_cast<uint16_t>(i + 1);
    if (!s.dropped[i]) {
      for (; next < count && !s.dropped[next]; ++next) length += s.length[next];
      uint64_t copied = out_.copyFrom(xi.fd(), xi.offset(), length);
      if (!out_.ok()) return kWriteFailed;
      if (copied < length) return xiFailure(kNotAnXiFile, xiName_);
    }
    xi.skip(length);
    if (!xi.ok()) return xiFailure(kNotAnXiFile, xiName_);
    i = next;
  }
  return kDone;
}
}  // namespace

namespace {
bool failed(WriteFailure failure, const SafeFile& out) {
  if (failure.xiFile) {
    setConvErrorFile(failure.code, failure.xiFile);
  } else if (failure.code == kCantCreateFile) {
    setCreateError(out.refusal().c_str());
  } else {
    setConvError(failure.code);
  }
  return false;
}
}  // namespace

bool writeXmModuleTo(const XmModuleView& module, SafeFile& out) {
  WriteFailure failure = XmWriter(module, out).run();
  if (failure.code == 0) return true;
  out.discard();
  return failed(failure, out);
}

bool writeXmModule(const XmModuleView& module, const char* fileName) {
  SafeFile out;
  if (!fileName || !out.open(fileName)) return failed(kWriteFailed, out);
  if (!writeXmModuleTo(module, out)) return false;
  return out.commit() || failed(kWriteFailed, out);
}
