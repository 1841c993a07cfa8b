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
