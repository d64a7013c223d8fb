#pragma once

#include <string>
#include <vector>

// The program's command line as the app's entry gets it: every argument after
// the program name, in order, empty ones kept; an argument that is not valid
// UTF-8 becomes an empty text in its place.
std::vector<std::string> collectEntryArguments(int argc, const char *const *argv);

// The bytes as they are when they are valid UTF-8, else an empty text.
std::string utf8OrEmpty(const char *bytes);
