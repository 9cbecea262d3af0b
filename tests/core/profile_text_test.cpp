/*
 * Tests the ini-style profile reader and writer on files written into a TempDir. The reading tests
 * check how keys and sections are matched: CRLF headers, blanks before '=', exact key names,
 * sections ended by an empty line, and a last line with no newline. They also check the int form
 * and that the buffer form truncates and terminates. The writing tests check that only the entry
 * changes, where new keys and sections go, that no stray files are left behind, and that a failed
 * write leaves the old file as it was.
 */
#include "core/profile_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFileText;

// Section S has "key" twice, and the first one wins. Key2 shows that a longer name is not a match.
// The blank line straight after [T] already ends that section, so "after" is never seen.
TEST(ProfileRead, FindsKeysAsTheFileFormSays) {
    TempDir dir;
    const std::string f = dir / "a.ini";
    WriteFileText(f,
                  "[Other]\nkey=other\n\n"
                  "[S]\r\n"
                  "key2=wrong\n"
                  "key \t =spaced = value\n"
                  "key=second\n"
                  "noequals\n"
                  "Photo10=ten\n"
                  "\n"
                  "hidden=yes\n"
                  "[T]\n"
                  "\n"
                  "after=blank\n"
                  "[U]\n"
                  "last=no newline");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"S", "key", "spaced = value"},  // blanks before '=', value keeps its '=' and blanks
        {"S", "key2", "wrong"},
        {"S", "Photo1", "def"},          // Photo10 is not Photo1
        {"S", "Photo10", "ten"},
        {"S", "hidden", "def"},          // an empty line ends the section
        {"T", "after", "def"},
        {"s", "key", "def"},             // section names are case-sensitive
        {"Missing", "key", "def"},
        {"Other", "key", "other"},
        {"U", "last", "no newline"},     // a hand-edited last line still counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadProfileString(f, c.section, c.key, "def"), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ReadProfileString(dir / "missing.ini", "S", "key", "fallback"), "fallback");
    // A value that is not a number reads as 0; the default 5 is used only when the key is absent.
    EXPECT_EQ(ReadProfileInt(f, "Other", "key", 5), 0);
    EXPECT_EQ(ReadProfileInt(f, "Other", "nokey", 5), 5);
}

// A 5-byte buffer holds 4 characters and the terminator. The return value counts the copied
// characters without the terminator. The default is cut the same way when the file is missing.
TEST(ProfileRead, BufferFormCutsAndTerminates) {
    TempDir dir;
    const std::string f = dir / "b.ini";
    WriteFileText(f, "[S]\nk=abcdefgh\n");
    char buf[5];
    EXPECT_EQ(ReadProfileText("S", "k", "", buf, sizeof buf, f.c_str()), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(ReadProfileText("S", "none", "defaults", buf, sizeof buf, (dir / "none").c_str()), 4u);
    EXPECT_STREQ(buf, "defa");
}

TEST(ProfileWrite, RewritesOnlyTheEntry) {
    TempDir dir;
    const std::string f = dir / "c.ini";
    // Writing to a file that does not exist creates it, with the section header and the entry.
    ASSERT_EQ(WriteProfileText("S", "Photo1", "one", f), 1);
    EXPECT_EQ(ReadFileText(f), "[S]\nPhoto1=one\n");

    // Photo10 comes before any Photo1 so that a prefix match would be caught.
    WriteFileText(f, "[S]\nPhoto10=ten\nx=1\n\n[T]\ny=2\n");
    ASSERT_EQ(WriteProfileText("S", "Photo1", "a=b", f), 1);  // added at the section's end
    EXPECT_EQ(ReadFileText(f), "[S]\nPhoto10=ten\nx=1\nPhoto1=a=b\n\n[T]\ny=2\n");
    ASSERT_EQ(WriteProfileText("S", "Photo1", "c", f), 1);    // replaced in its first place
    ASSERT_EQ(WriteProfileText("S", "x", "9", f), 1);
    EXPECT_EQ(ReadFileText(f), "[S]\nPhoto10=ten\nx=9\nPhoto1=c\n\n[T]\ny=2\n");
    ASSERT_EQ(WriteProfileText("T", "z", "3", f), 1);         // appended at the end of the file
    ASSERT_EQ(WriteProfileText("New", "k", "v", f), 1);       // a new section after an empty line
    EXPECT_EQ(ReadFileText(f), "[S]\nPhoto10=ten\nx=9\nPhoto1=c\n\n[T]\ny=2\nz=3\n\n[New]\nk=v\n");
    EXPECT_EQ(ReadProfileString(f, "S", "Photo1", ""), "c");
    EXPECT_EQ(ReadProfileString(f, "S", "Photo10", ""), "ten");

    // No temporary file is left behind.
    int files = 0;
    // Only c.ini may remain, so any file used during a rewrite must be gone once WriteProfileText
    // returns.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(ProfileWrite, FailureReportedAndOldFileKept) {
    TempDir dir;
    // A missing parent folder makes the write fail with 0 and creates nothing.
    EXPECT_EQ(WriteProfileText("S", "k", "v", dir / "no/such/folder.ini"), 0);
    // Root ignores permission bits, so the read-only folder below would not make the write fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
    const std::string sub = dir / "ro";
    std::filesystem::create_directory(sub);
    const std::string f = sub + "/d.ini";
    WriteFileText(f, "[S]\nk=old\n");
    ::chmod(sub.c_str(), 0555);
    // The file itself is still writable; only its folder is read-only, and the test expects the
    // rewrite to fail.
    EXPECT_EQ(WriteProfileText("S", "k", "new", f), 0);
    ::chmod(sub.c_str(), 0755);
    // Write permission is restored before reading, so the TempDir can remove the folder
    // afterwards; the file still holds the old value.
    EXPECT_EQ(ReadFileText(f), "[S]\nk=old\n");
}

}  // namespace
}  // namespace lumivale
