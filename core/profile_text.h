#pragma once
// Sectioned key=value text files: the settings file, language files, encoder
// configuration, slide-show projects and the system report.
//
//   [Section]
//   key=value        (blanks allowed between key and '=')
//                    (an empty line ends the section)

#include <cstddef>
#include <string>

namespace lumivale {

// The value of key in section of file, or `def` when the file, the section or
// the key is missing.
std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& def);
// The same as a decimal integer (atoi rules; `def` when missing).
int ReadProfileInt(const std::string& file, const std::string& section, const std::string& key,
                   int def);

// Buffer form: the value cut to size - 1 characters and terminated; returns
// its length.
size_t ReadProfileText(const char* section, const char* key, const char* def, char* buffer,
                       size_t size, const char* file);

// Makes file hold key=value in section, rewriting the whole file through a
// temporary file in the same folder that then replaces it, so the file is
// never left half-written. Returns 1 on success, 0 when the file could not be
// rewritten (it is then unchanged).
int WriteProfileText(const std::string& section, const std::string& key, const std::string& value,
                     const std::string& file);

// Replaces file with `contents` through a synced temporary file in the same
// folder (keeping the old file's mode), so a failure leaves the old file
// whole. False when it could not be replaced.
bool ReplaceFileContents(const std::string& file, const std::string& contents);

}  // namespace lumivale
