// The system's text for an errno value, safe to call from any thread.
#pragma once

#include <string>

// The message the C library gives for the error ("No such file or directory"), read through
// strerror_r so that threads converting side by side never share its buffer.
std::string errorText(int error);
