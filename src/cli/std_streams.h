// Standard input as a MIDI file and standard output as a module file. The readers and the
// writer work on named regular files; these helpers give them one and copy the result.
#pragma once

#include <optional>
#include <string>

// Reads all of standard input into an anonymous file in memory (at most kMaxStdinBytes) and
// answers a path that opens it, or nothing, with errno set, when that fails.
constexpr long long kMaxStdinBytes = 256ll << 20;
std::optional<std::string> standardInputAsFile();
// A pipe named by a path (a FIFO, "/dev/stdin" on a pipe, a shell's "<(...)") read the same way;
// a FIFO without a writer reads as empty, without waiting.
bool isPipe(const std::string& path);
std::optional<std::string> pipeAsFile(const std::string& path);

// The folder a module bound for standard output is written in first, as a file without a
// name (so nothing of it can be left behind or seen by another run): $TMPDIR when it names a
// folder, else /tmp.
std::string streamFolder();

// Copies the whole file open at fd (from its start) to standard output; answers 0 or the errno
// of the failure (EPIPE when the reader has gone: the program ignores SIGPIPE).
int copyToStandardOutput(int fd);
