/*
 * Reads and rewrites sectioned key=value files line by line. A lookup scans for the exact
 * "[section]" line, then takes the first matching key before an empty line or the end. A write
 * rebuilds the whole text in memory with one entry replaced or added and hands it to
 * ReplaceFileContents, which swaps it in through a synced temporary file and a rename.
 */
#include "core/profile_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "core/regular_file.h"

namespace lumivale {

namespace {

// Settings, language and project files are small; a larger one is not ours.
constexpr uint64_t kMaxProfileFileBytes = uint64_t(64) << 20;


// Reads one line without its line feed; carriage returns are dropped.
bool NextLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // Dropping carriage returns lets CRLF files match section and key lines; a rewrite saves them
    // with LF only.
    std::erase(line, '\r');
    return true;
}

// The line is key, optional blanks, '=' ...: returns the offset after '='.
std::string::size_type KeyValueOffset(const std::string& line, const std::string& key) {
    // The key must start the line, so " key=1" does not match; for key "key", "keyx=2" fails at
    // 'x'. The value is not trimmed: "key = v" gives " v".
    if (line.compare(0, key.size(), key) != 0) return std::string::npos;
    std::string::size_type i = key.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') return std::string::npos;
    return i + 1;
}

std::string FolderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    // "a.ini" gives ".", "/a.ini" gives "/", "dir/a.ini" gives "dir".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::optional<std::string> FindValue(const std::string& file, const std::string& section,
                                     const std::string& key) {
    // The size check comes before opening, so a device or a huge file is never read.
    if (!IsRegularFileUpTo(file, kMaxProfileFileBytes)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string sectionLine = "[" + section + "]";
    std::string line;
    while (true) {
        if (!NextLine(in, line)) return std::nullopt;
        if (line == sectionLine) break;
    }
    while (NextLine(in, line)) {
        // A key placed after an empty line is not found; of duplicate keys the first wins.
        if (line.empty()) return std::nullopt;
        const auto off = KeyValueOffset(line, key);
        if (off != std::string::npos) return line.substr(off);
    }
    return std::nullopt;
}

}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& def) {
    return FindValue(file, section, key).value_or(def);
}

int ReadProfileInt(const std::string& file, const std::string& section, const std::string& key,
                   int def) {
    const auto text = FindValue(file, section, key);
    // atoi rules: "12abc" gives 12 and "abc" gives 0, not def, which applies only when the key is
    // absent.
    return text ? std::atoi(text->c_str()) : def;
}

size_t ReadProfileText(const char* section, const char* key, const char* def, char* buffer,
                       size_t size, const char* file) {
    if (!buffer || size == 0) return 0;
    const std::string value = ReadProfileString(file, section, key, def ? def : "");
    // Example: size 5 and value "abcdefg" copy "abcd" and the terminator, returning 4.
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n;
}

int WriteProfileText(const std::string& section, const std::string& key, const std::string& value,
                     const std::string& file) {
    const std::string sectionLine = "[" + section + "]";
    const std::string entry = key + "=" + value;

    // Build the new contents first, then replace the file in one rename.
    std::string out;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out = sectionLine + "\n" + entry + "\n";
    } else {
        std::string line;
        bool inSection = false;
        while (NextLine(in, line)) {
            out += line + "\n";
            if (line == sectionLine) {
                inSection = true;
                break;
            }
        }
        if (!inSection) {
            // A missing section is appended after a blank line so the section before it ends.
            out += "\n" + sectionLine + "\n" + entry + "\n";
        } else {
            bool written = false;
            while (NextLine(in, line)) {
                if (!written) {
                    // Only the first matching key line is replaced; later duplicates are copied
                    // unchanged.
                    if (KeyValueOffset(line, key) != std::string::npos) {
                        out += entry + "\n";
                        written = true;
                        continue;
                    }
                    // At the empty line that ends the section the entry goes in before it, and the
                    // empty line is kept.
                    if (line.empty()) {
                        out += entry + "\n";
                        written = true;
                    }
                }
                out += line + "\n";
            }
            if (!written) out += entry + "\n";
        }
        in.close();
    }

    return ReplaceFileContents(file, out) ? 1 : 0;
}

bool ReplaceFileContents(const std::string& file, const std::string& contents) {
    std::string tmpl = FolderOf(file) + "/zFXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkstemp creates the file with owner-only permissions, hence the fchmod that follows.
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    // Keep the mode of the file being replaced; a new file gets the usual one.
    struct stat st {};
    mode_t mode = 0644;
    if (::stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;
    ::fchmod(fd, mode);
    const char* p = contents.data();
    size_t left = contents.size();
    bool ok = true;
    // write may store fewer bytes than asked, so the loop goes on from where it stopped.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Syncing before the rename means the name never points at contents not yet on disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(name.data(), file.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(name.data());
        return false;
    }
    return true;
}

}  // namespace lumivale
