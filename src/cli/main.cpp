// tolvan-convert: converts Standard MIDI Files into XM modules from the command line, with the
// settings and the patch table the desktop program uses.
#include "cli/cli_batch.h"
#include "cli/cli_options.h"
#include <csignal>

#include "platform/heap_pages.h"

int main(int argc, char** argv) {
  // A reader that goes away (a pipe to head) makes a write fail with EPIPE, which is reported
  // and gives status 1, instead of ending the program silently in the middle of its work.
  std::signal(SIGPIPE, SIG_IGN);
  preferLargeHeapPages(24u << 20);
  CliOptions options;
  if (std::optional<int> status = parseCommandLine(argc, argv, options)) return *status;
  return runBatch(options);
}
