// tolvan-convert: converts Standard MIDI Files into XM modules from the command line, with the
// settings and the patch table the desktop program uses.
#include <cstdio>
#include <exception>
#include <new>

#include "cli/cli_batch.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include <csignal>

#include "platform/heap_pages.h"

int main(int argc, char** argv) {
  // A reader that goes away (a pipe to head) makes a write fail with EPIPE, which is reported
  // and gives status 1, instead of ending the program silently in the middle of its work.
  std::signal(SIGPIPE, SIG_IGN);
  preferLargeHeapPages(24u << 20);
  // Nothing escapes: what the run did not turn into a message of its own fails it with one.
  try {
    CliOptions options;
    if (std::optional<int> status = parseCommandLine(argc, argv, options)) return *status;
    return runBatch(options);
  } catch (const std::bad_alloc&) {
    printMessage("", "there is not enough memory");
  } catch (const std::exception& e) {
    printMessage("", e.what());
  }
  return kExitFailed;
}
