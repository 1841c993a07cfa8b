#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/error_text.h"

// Known codes give the C library's text; a code it has no text for still names the number.
TEST(ErrorText, GivesTheLibrarysTextForKnownAndUnknownCodes) {
  EXPECT_EQ(errorText(ENOENT), "No such file or directory");
  EXPECT_EQ(errorText(ELOOP), "Too many levels of symbolic links");
  EXPECT_NE(errorText(99999).find("99999"), std::string::npos) << errorText(99999);
}
