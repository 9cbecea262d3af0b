#pragma once
// Helpers shared by the test suites.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale::test {

// A fresh folder under the system's temporary folder, removed afterwards
// unless LUMIVALE_KEEP_TEST_FILES is set.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct CommandResult {
    int status = -1;      // exit status, or -1 when it could not run
    std::string output;   // stdout and stderr together
};

// Runs a shell command line and captures its output.
CommandResult Run(const std::string& commandLine);
// True when `program` is found on PATH.
bool HaveProgram(const std::string& program);
// The path of an executable we build (build/bin/NAME).
std::string BuiltProgram(const std::string& name);
// Quotes a path for a shell command line.
std::string Quote(const std::string& s);
// `lumivale verify` on a DVD folder (or image): status 0 when it is clean,
// and the findings in the output otherwise. Every folder a test reads with
// lsdvd goes through it too.
CommandResult VerifyDvd(const std::string& dvdFolder);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace lumivale::test

// Skips the test when a reference program is missing (it is installed by the
// README's test command; a bare developer machine may lack it).
#define LUMIVALE_REQUIRE_PROGRAM(p)                                        \
    do {                                                                   \
        if (!::lumivale::test::HaveProgram(p)) GTEST_SKIP() << p << " is not installed"; \
    } while (0)
