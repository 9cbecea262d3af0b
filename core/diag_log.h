#pragma once
// The diagnostic log. It is written only when the user has created the log
// file (dvdlog.txt in the state folder); otherwise every call does nothing.

#include <string>

namespace lumivale {

// Turns logging on when `logFile` already exists; `folder` also receives
// stream listings and other diagnostic files.
void InitDiagLog(const std::string& folder, const std::string& logFile);
bool LogEnabled();
// The log file's path, or empty when logging is off.
std::string LogFilePath();
// The diagnostic folder (where the log would be), even when logging is off.
std::string LogFolder();

// Appends one formatted line (printf rules) when logging is on.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lumivale
