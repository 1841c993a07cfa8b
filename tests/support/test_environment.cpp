// Compiled into every test program: before any test runs, the process gets a home folder that
// does not exist and a configuration folder no one can create, and loses the desktop's scale and
// the user's cache folder, so that no settings file, set cache or SoundFont of the machine's user is ever found and the
// windows keep their design size. Tests that need one of these set it themselves.
#include <cstdlib>
#include <initializer_list>

namespace {
struct TestEnvironment {
  TestEnvironment() {
    setenv("HOME", TOLVAN_TEST_HOME, 1);
    setenv("TOLVAN_SYSTEM_SOUNDFONTS", TOLVAN_TEST_HOME "/no-soundfont", 1);
    // A configuration folder below a file: the desktop program's first exit cannot create a
    // settings file there for the next test to find (FLTK makes the home folder).
    setenv("XDG_CONFIG_HOME", TOLVAN_TEST_CONFIG, 1);
    for (const char* name : {"GDK_SCALE", "XDG_CACHE_HOME"}) unsetenv(name);
  }
};
const TestEnvironment environment;
}  // namespace
