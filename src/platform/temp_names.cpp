/*
 * Keeps a fixed table of names that ordinary code fills and a signal handler reads without taking
 * a lock. An atomic state moves each slot from free through filling to live, and the handler
 * unlinks from live slots only, so it never uses a half-written name. Remembering a name installs
 * the handlers if nothing has done so yet.
 */
#include "platform/temp_names.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {
constexpr int kSlots = 256;  // one a writing thread is far more than enough
constexpr int kFree = 0, kFilling = 1, kLive = 2;

struct Slot {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
Slot slots[kSlots];
std::atomic<void (*)(int)> lastWords{nullptr};

// Only async-signal-safe calls: unlinkat, signal, raise (and the last words, which promise so).
extern "C" void removeTempNamesAndEnd(int sig) {
  int saved = errno;
  if (void (*words)(int) = lastWords.load()) words(sig);
  for (Slot& s : slots) {
    if (s.state.load() == kLive) unlinkat(s.folder, s.name, 0);
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with its default action once the handler returns
  errno = saved;
}

void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) != 0) continue;
      if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
      struct sigaction sa {};
      sa.sa_handler = removeTempNamesAndEnd;
      sigemptyset(&sa.sa_mask);
      // All three signals are blocked while the handler runs, so a second one cannot interrupt the
      // removal.
      for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, other);
      sa.sa_flags = SA_RESTART;
      sigaction(sig, &sa, nullptr);
    }
  });
}
}  // namespace

int rememberTempName(int folderFd, const char* name) {
  // The buffer holds NAME_MAX bytes and the terminator; a longer name also answers -1.
  if (std::strlen(name) > NAME_MAX) return -1;
  installHandlers();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    slots[i].folder = folderFd;
    std::strcpy(slots[i].name, name);
    slots[i].state.store(kLive);
    return i;
  }
  return -1;
}

void forgetTempName(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // Leaves kLive before the folder is cleared, so a signal arriving in between skips this slot.
  slots[slot].state.store(kFilling);
  slots[slot].folder = -1;
  slots[slot].state.store(kFree);
}

void installTempNameHandlers() { installHandlers(); }

void setSignalLastWords(void (*words)(int sig)) { lastWords.store(words); }
