/*
 * Sums the lengths in the sample headers, then skips that far to detect a file cut short.
 */
#include "xm/xi_probe.h"

#include "xm/xi_file.h"

XiProbe probeXi(const std::string& path) {
  XiProbe p;
  ByteReader reader;
  XiHeader header;
  p.code = openXi(path.c_str(), reader, header);
  if (p.code != 0) return p;
  p.samples = header.sampleCount();
  for (uint16_t i = 0; i < p.samples; ++i) {
    XmSampleHeader h;
    reader.read(h.bytes, XmSampleHeader::kSize);
    p.sampleBytes += h.length();
  }
  // Sample data starts after the last header, so lengths 100 and 50 need one skip of 150.
  reader.skip(p.sampleBytes);
  if (!reader.ok()) p.code = 3;  // the file ends before its samples do
  return p;
}
