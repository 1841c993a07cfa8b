// Under the leak checker, the font and X libraries that FLTK uses keep their caches until the
// process ends; they are not ours to free. Included once per program (tests included).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libXft.so\nleak:libX11.so\nleak:libfreetype.so\n";
}
#endif
