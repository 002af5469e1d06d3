#pragma once
// What a loader says when it cannot use the file it was given: one log line
// that names the loader, the file and the reason, so a script author who
// gets nil back knows which file to fix and why.
#include <string>

namespace ge {

// True when the file can be read; otherwise logs "<loader>: cannot load
// '<file>': <reason>" (no file name, not found, not readable) and answers
// false.
bool checkLoaderFile(const char* loader, const std::string& file);

// Logs "<loader>: cannot load '<file>': <why>" for a file that was read but
// whose content the loader refused; "not parsed" when it cannot say more.
void logUnparsedFile(const char* loader, const std::string& file, const std::string& why = "not parsed");

} // namespace ge
