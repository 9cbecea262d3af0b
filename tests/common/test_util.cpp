#include "tests/common/test_util.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

// fontconfig keeps parts of its configuration, once loaded, for the life of
// the process (the subtitle and menu text finds its fonts through it); the
// leak checker is told not to report them in any suite.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace lumivale::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumivale-test-XXXXXX").string();
    if (char* p = ::mkdtemp(tmpl.data())) path_ = p;
}

TempDir::~TempDir() {
    if (path_.empty() || std::getenv("LUMIVALE_KEEP_TEST_FILES")) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

CommandResult Run(const std::string& commandLine) {
    CommandResult r;
    // No terminal on the command's input, wherever the tests run: programs
    // that ask on a terminal must not wait for a key here.
    FILE* p = ::popen(("( " + commandLine + "\n) < /dev/null 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool HaveProgram(const std::string& program) {
    return Run("command -v " + program + " >/dev/null").status == 0;
}

std::string BuiltProgram(const std::string& name) {
    return std::string(LUMIVALE_TEST_BIN_DIR) + "/" + name;
}

CommandResult VerifyDvd(const std::string& dvdFolder) {
    return Run(Quote(BuiltProgram("lumivale")) + " verify " + Quote(dvdFolder) + " 2>&1");
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lumivale::test
