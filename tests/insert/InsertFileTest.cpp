/*
 * Tests the path-level insertion: utf8ToUtf16 with replacement of ill-formed input,
 * insertIntoFile's treatment of byte-order marks, per-file encoding and line-break fitting through
 * FitSettings, and withLineBreaks. openForInsertion and insertIntoFile are checked to refuse
 * directories, FIFOs, devices, empty or missing paths and kernel pseudo-files, leaving each
 * unchanged. They must also follow a symbolic link to a regular file. The inode, the other hard
 * link, the symbolic link, mode, owner and extended attributes of a changed file must survive
 * whether the bytes move in one buffer, in chunks or as an append.
 */
#include "FileFailure.h"
#include "FitCases.h"
#include "InsertFile.h"
#include "TempDir.h"
#include "TextEncoding.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace quorvel {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using namespace std::string_literals;

// Each row gives UTF-8 input and the expected little-endian bytes; the big-endian expectation is
// derived by swapping every byte pair, so each row checks both orders.
TEST(Utf8ToUtf16, ConvertsAndReplacesEachIllFormedSubsequenceOnce) {
    struct Case {
        const char* name;
        std::string utf8;
        // Rows with embedded zero bytes use the s suffix so the zeros stay in the std::string; a
        // plain literal would end at the first zero.
        std::string le;  // expected UTF-16 LE bytes
    };
    // One ill-formed subsequence gives one two-byte replacement unit. Each byte of an overlong
    // form, an encoded surrogate or a sequence past the highest code point counts separately. A
    // truncated sequence gives a single unit, and the valid character after it still converts.
    const Case cases[] = {
        {"ascii and line break", "A\n", "A\0\n\0"s},
        {"two-byte", "\xC3\xA9", "\xE9\0"s},
        {"three-byte", "\xE4\xB8\xAD", "\x2D\x4E"},
        {"four-byte becomes a surrogate pair", "\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xFF\xDB\xFF\xDF"},
        {"zero byte kept", "a\0b"s, "a\0\0\0b\0"s},
        {"stray continuation byte", "\x80", "\xFD\xFF"},
        {"invalid lead bytes", "\xFF\xC0", "\xFD\xFF\xFD\xFF"},
        {"truncated sequence at the end", "\xE4\xB8", "\xFD\xFF"},
        {"truncated sequence before ascii", "\xE4\xB8Z", "\xFD\xFFZ\0"s},
        {"overlong two-byte", "\xC0\xAF", "\xFD\xFF\xFD\xFF"},
        {"overlong three-byte", "\xE0\x80\xAF", "\xFD\xFF\xFD\xFF\xFD\xFF"},
        {"encoded surrogate", "\xED\xA0\x80", "\xFD\xFF\xFD\xFF\xFD\xFF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xFD\xFF\xFD\xFF\xFD\xFF\xFD\xFF"},
        {"truncated four-byte then valid", "\xF0\x9F\x98\xE4\xB8\xAD", "\xFD\xFF\x2D\x4E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToUtf16(c.utf8, false), c.le);
        std::string be = c.le;
        // The bound i + 1 < size leaves an odd last byte alone; every expectation has an even
        // length.
        for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
        EXPECT_EQ(utf8ToUtf16(c.utf8, true), be);
    }
}

// A marked file gets the text after the mark and in the mark's encoding, at either end.
TEST(InsertIntoFile, ByteOrderMarks) {
    struct Case {
        const char* name;
        std::string content;
        InsertPlacement placement;
        std::string text;
        std::string expected;
    };
    // The text goes after any mark, whether placed at the front or the end. A file without a mark
    // gets the text's bytes unchanged, invalid ones too. A three-byte file starting like a
    // four-byte mark is read with the two-byte mark, and two bytes of the three-byte mark are no
    // mark at all. A mark at the start of the text itself is dropped.
    const Case cases[] = {
        {"no mark, front", "xyz", InsertPlacement::Front, "中A", "中Axyz"},
        {"no mark, end", "xyz", InsertPlacement::End, "中A", "xyz中A"},
        {"no mark keeps invalid bytes", "xyz", InsertPlacement::Front, "\xFF\xFE", "\xFF\xFExyz"},
        {"UTF-8, front", "\xEF\xBB\xBFxyz", InsertPlacement::Front, "中", "\xEF\xBB\xBF中xyz"},
        {"UTF-8, end", "\xEF\xBB\xBFxyz", InsertPlacement::End, "中", "\xEF\xBB\xBFxyz中"},
        {"UTF-8 mark only", "\xEF\xBB\xBF", InsertPlacement::Front, "A", "\xEF\xBB\xBF" "A"},
        {"UTF-16 LE, front", "\xFF\xFEx\0"s, InsertPlacement::Front, "中\n", "\xFF\xFE\x2D\x4E\n\0x\0"s},
        {"UTF-16 LE, end", "\xFF\xFEx\0"s, InsertPlacement::End, "中", "\xFF\xFEx\0\x2D\x4E"s},
        {"UTF-16 BE, front", "\xFE\xFF\0x"s, InsertPlacement::Front, "中", "\xFE\xFF\x4E\x2D\0x"s},
        {"UTF-16 BE, end", "\xFE\xFF\0x"s, InsertPlacement::End, "A", "\xFE\xFF\0x\0A"s},
        {"UTF-16 with invalid text", "\xFF\xFE"s, InsertPlacement::Front, "\xFF", "\xFF\xFE\xFD\xFF"},
        {"UTF-32 LE, front", "\xFF\xFE\0\0x\0\0\0"s, InsertPlacement::Front, "中\xF0\x9F\x98\x80",
         "\xFF\xFE\0\0\x2D\x4E\0\0\x00\xF6\x01\0x\0\0\0"s},
        {"UTF-32 LE, end", "\xFF\xFE\0\0x\0\0\0"s, InsertPlacement::End, "A", "\xFF\xFE\0\0x\0\0\0A\0\0\0"s},
        {"UTF-32 BE, front", "\0\0\xFE\xFF\0\0\0x"s, InsertPlacement::Front, "中", "\0\0\xFE\xFF\0\0\x4E\x2D\0\0\0x"s},
        {"UTF-32 LE mark only", "\xFF\xFE\0\0"s, InsertPlacement::Front, "A", "\xFF\xFE\0\0A\0\0\0"s},
        {"UTF-16 LE with a short file is no UTF-32", "\xFF\xFE\0"s, InsertPlacement::Front, "A", "\xFF\xFE" "A\0\0"s},
        {"text's own mark dropped", "\xFF\xFEx\0"s, InsertPlacement::Front, "\xEF\xBB\xBF" "A",
         "\xFF\xFE" "A\0x\0"s},
        {"text's own mark dropped, UTF-8", "\xEF\xBB\xBFx", InsertPlacement::End, "\xEF\xBB\xBF" "A",
         "\xEF\xBB\xBFxA"},
        {"partial mark is no mark", "\xEF\xBB", InsertPlacement::Front, "A", "A\xEF\xBB"},
        {"empty file", "", InsertPlacement::Front, "A", "A"},
        {"empty text", "\xFF\xFEx\0"s, InsertPlacement::Front, "", "\xFF\xFEx\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "f";
        writeFile(path, c.content);
        // The whole file is read back, mark included, so the mark must stay in front.
        EXPECT_EQ(insertIntoFile(path, c.text, c.placement), 0);
        EXPECT_EQ(readFile(path), c.expected);
    }
}

// Each file gets the text in its own encoding and with its own line breaks; a file whose
// encoding cannot hold the text fails untouched.
TEST(InsertIntoFile, FitsTheTextToEachFile) {
    // test::fitCases supplies each file's content, the text, a legacy code page setting and the
    // expected file after insertion at either end.
    for (const test::FitCase& c : test::fitCases()) {
        // Fitting is switched on, and the code page comes from the case's setting; the dereference
        // assumes every case's setting parses.
        const FitSettings settings{true, *charset::legacyCodePageFromSetting(c.legacy)};
        for (const InsertPlacement placement : {InsertPlacement::Front, InsertPlacement::End}) {
            const bool front = placement == InsertPlacement::Front;
            SCOPED_TRACE(std::string(c.name) + (front ? ", front" : ", end"));
            TempDir dir;
            const std::string path = dir / "f";
            writeFile(path, c.content);
            // An empty dryRun marks a file whose encoding cannot hold the text, so
            // kTextNotRepresentable is expected and the expected contents equal the unchanged
            // file.
            EXPECT_EQ(insertIntoFile(path, c.text, placement, settings), c.dryRun.empty() ? kTextNotRepresentable : 0);
            const std::string after = readFile(path);
            const std::string& expected = front ? c.front : c.end;
            // Prints only the first 64 bytes of each side on failure, keeping long contents out of
            // the log.
            EXPECT_TRUE(after == expected) << testing::PrintToString(after.substr(0, 64)) << " instead of "
                                           << testing::PrintToString(expected.substr(0, 64));
            // Where a case names a reading, the file must read in it both before and after the
            // insertion.
            if (c.reading) {
                EXPECT_TRUE(test::readsIn(c.reading, c.content));
                EXPECT_TRUE(test::readsIn(c.reading, after));
            }
        }
    }
}

// Turned off, only a byte-order mark still decides: otherwise the typed bytes go in as they are.
TEST(InsertIntoFile, FittingOffWritesTheTypedText) {
    // Fitting is off but a code page is still set, so these rows show that the code page alone
    // changes nothing.
    const FitSettings off{false, charset::LegacyCodePage::Gb18030};
    const std::string typed(test::kFitText);
    struct Case {
        const char* name;
        std::string content, front;
    };
    // Only the marked file has the text converted, to UTF-16 LE after its mark; the unmarked GBK
    // and UTF-8 files get the typed bytes and their own line breaks untouched.
    const Case cases[] = {
        {"GBK CRLF", test::gbk("[ti:月亮]\r\n"), typed + test::gbk("[ti:月亮]\r\n")},
        {"UTF-8 CRLF", "a\r\n", typed + "a\r\n"},
        {"UTF-16 LE mark CRLF", "\xFF\xFE\r\0\n\0"s, "\xFF\xFE"s + test::inCode("UTF-16LE", typed) + "\r\0\n\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "f", c.content);
        EXPECT_EQ(insertIntoFile(dir / "f", typed, InsertPlacement::Front, off), 0);
        EXPECT_EQ(readFile(dir / "f"), c.front);
    }
}

TEST(LineBreaks, EachBreakOfTheTextBecomesTheFilesOne) {
    // Mixes all three break kinds, with a lone CR at the end, so a CR followed by LF must count as
    // one break and a CR at the end as another.
    const std::string text = "a\r\nb\rc\nd\r";
    EXPECT_EQ(withLineBreaks(text, LineBreak::CrLf), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(withLineBreaks(text, LineBreak::Lf), "a\nb\nc\nd\n");
    EXPECT_EQ(withLineBreaks(text, LineBreak::Cr), "a\rb\rc\rd\r");
    EXPECT_EQ(withLineBreaks(text, LineBreak::AsTyped), text);
    // Adjacent LFs each become a CRLF, so neighbouring breaks are not merged.
    EXPECT_EQ(withLineBreaks("\n\n", LineBreak::CrLf), "\r\n\r\n");
}

// Only regular files are changed; nothing is created, truncated or waited on.
TEST(InsertIntoFile, NonRegularAndMissingPathsFailUntouched) {
    TempDir dir;
    const std::string folder = dir / "folder";
    const std::string fifo = dir / "fifo";
    const std::string missing = dir / "missing";
    // The folder holds exactly one file, so the count at the end shows nothing was created inside
    // it.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeFile(folder + "/inside", "x");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    writeFile(dir / "real", "keep");

    struct Case {
        const char* name;
        std::string path;
    };
    // Every path must fail. In the last row the bytes after the zero would be cut off if the
    // string were passed as a C string, leaving the path of "real", so "real" must still read
    // "keep".
    const Case cases[] = {
        {"directory", folder},
        {"FIFO", fifo},
        {"device", "/dev/null"},
        {"empty path", ""},
        {"missing file", missing},
        {"missing folder", dir / "none/f"},
        {"zero byte cuts the path", dir / "real" + "\0x"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertTarget target;
        EXPECT_NE(openForInsertion(c.path, target), 0);
        // A failed open leaves the target closed.
        EXPECT_FALSE(target.isOpen());
        EXPECT_NE(insertIntoFile(c.path, "A", InsertPlacement::Front), 0);
    }
    // Afterwards the FIFO and the device keep their kinds, the missing path was not created and
    // the existing files keep their content.
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(test::exists(missing));
    EXPECT_EQ(readFile(dir / "real"), "keep");
    EXPECT_EQ(readFile(folder + "/inside"), "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST(InsertIntoFile, FollowsASymbolicLinkToARegularFile) {
    TempDir dir;
    writeFile(dir / "target", "xyz");
    // The link target is relative, so it resolves inside dir.
    ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
    EXPECT_EQ(insertIntoFile(dir / "link", "A", InsertPlacement::Front), 0);
    EXPECT_EQ(readFile(dir / "target"), "Axyz");
}

// Kernel pseudo-files look like regular files but write to the system. /proc/self/comm is
// one every process may write; the host name is tried only inside a private namespace.
TEST(InsertIntoFile, PseudoFilesCountAsFilesThatCannotBeOpened) {
    // Runs in a child so that any write to its own comm name, and after unshare(CLONE_NEWUTS) to
    // the host name, stays in that process. Return values 1 to 5 tell which check failed. If
    // unshare fails the host-name checks are skipped and 0 is returned.
    const int status = test::exitStatusInChild([] {
        const std::string comm = readFile("/proc/self/comm");
        InsertTarget target;
        // Both the open alone and the whole insertion must report kNotARealFile, and comm must
        // read the same afterwards.
        if (openForInsertion("/proc/self/comm", target) != kNotARealFile) return 1;
        if (insertIntoFile("/proc/self/comm", "X", InsertPlacement::Front) != kNotARealFile) return 2;
        if (readFile("/proc/self/comm") != comm) return 3;
        if (::unshare(CLONE_NEWUTS) != 0) return 0;
        const std::string host = readFile("/proc/sys/kernel/hostname");
        if (insertIntoFile("/proc/sys/kernel/hostname", "X", InsertPlacement::Front) != kNotARealFile) return 4;
        return readFile("/proc/sys/kernel/hostname") == host ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
}

// The file stays the same file: inode, the other hard link, the symbolic link to it, mode,
// owner and extended attributes, whichever way the bytes move.
TEST(InsertIntoFile, KeepsTheFileItsLinksOwnerModeAndAttributes) {
    struct Case {
        const char* name;
        std::size_t length;
        InsertPlacement placement;
    };
    // 600 << 10 is 614400 bytes for the chunked row; the others use 100 bytes.
    const Case cases[] = {
        {"small, front", 100, InsertPlacement::Front},
        {"chunked, front", 600 << 10, InsertPlacement::Front},
        {"end", 100, InsertPlacement::End},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "f";
        const std::string original = test::patterned(c.length);
        writeFile(path, original);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(::link(path.c_str(), (dir / "hard").c_str()), 0);
        ASSERT_EQ(::symlink("f", (dir / "soft").c_str()), 0);
        // Changing the owner needs root; otherwise the owner is only checked as unchanged.
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
        }
        // The temp directory's filesystem may lack user extended attributes, in which case the
        // attribute check is skipped.
        const bool xattrs = ::setxattr(path.c_str(), "user.quorvel", "kept", 4, 0) == 0;
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        // Inserts through the symbolic link, and the content is then checked through the hard
        // link.
        ASSERT_EQ(insertIntoFile(dir / "soft", "T", c.placement), 0);

        const std::string expected = c.placement == InsertPlacement::Front ? "T" + original : original + "T";
        EXPECT_TRUE(readFile(dir / "hard") == expected);
        struct stat after {};
        // lstat shows "soft" is still a link and was not replaced by a regular file.
        ASSERT_EQ(::lstat((dir / "soft").c_str(), &after), 0);
        EXPECT_TRUE(S_ISLNK(after.st_mode));
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_dev, before.st_dev);
        // Two names must remain: "f" and "hard".
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        if (xattrs) {
            char value[16] = {};
            // getxattr returns the value's size, 4, and value starts zero-filled, so EXPECT_STREQ
            // sees a terminated string.
            EXPECT_EQ(::getxattr(path.c_str(), "user.quorvel", value, sizeof value), 4);
            EXPECT_STREQ(value, "kept");
        }
    }
}

}  // namespace
}  // namespace quorvel
