// The environment every test program runs in, set before main: the home and configuration
// folders of the tests (see tests/CMakeLists.txt), no desktop scale.
#include <cstdlib>

namespace {
struct TestEnvironment {
  TestEnvironment() {
    setenv("HOME", TOLVAN_TEST_HOME, 1);
    setenv("XDG_CONFIG_HOME", TOLVAN_TEST_CONFIG, 1);
    unsetenv("GDK_SCALE");
  }
} const environment;
}  // namespace
