/*
 * Checks the file I/O layer on real files in a TempDir. It covers writeAll and appendAll placing
 * string_view pieces at an offset, and IoHooks that fail, precede with a change, or kill a
 * numbered write call. It also covers readAll and readUpTo at offsets, the single-owner Fd, and
 * listing and status lookups that leave symbolic links unfollowed.
 */
#include "Fd.h"
#include "FileFailure.h"
#include "FileIo.h"
#include "FileOps.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {
namespace {

using test::patterned;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Pieces of every count the callers use and beyond: the journal's entry is four, a history
// block three; more than the kernel takes in one call (IOV_MAX) go in several.
std::vector<std::string> piecesOf(std::size_t count) {
    std::vector<std::string> pieces;
    // Each index with i % 3 == 1 gives an empty piece (1, 4, 7, ...), so every count above 1 mixes
    // zero-length pieces between non-empty ones.
    for (std::size_t i = 0; i < count; ++i) pieces.push_back(i % 3 == 1 ? "" : patterned(1 + i % 7, static_cast<unsigned>(i)));
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
}

TEST(CheckedWrite, WritesEveryPieceWhateverTheirNumber) {
    // 1500 is past the per-call limit, so its pieces must reach the same bytes over several calls.
    for (const std::size_t count : {std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{9}, std::size_t{1500}}) {
        SCOPED_TRACE(count);
        TempDir dir;
        const std::string path = dir / "f";
        // The 5-byte prefix matches the offset 5 passed to writeAll, so the pieces land right
        // after it and leave it intact.
        writeFile(path, "head|");
        fileio::Fd fd;
        ASSERT_EQ(fileio::openPath(path, O_RDWR, fd), 0);
        const std::vector<std::string> pieces = piecesOf(count);
        const std::vector<std::string_view> views(pieces.begin(), pieces.end());
        ASSERT_EQ(fileio::writeAll(fd.get(), views, 5, nullptr), 0);
        EXPECT_EQ(readFile(path), "head|" + joined(pieces));

        std::uint64_t landing = 0, written = 0;
        // landing is where the appended bytes began: the old size, 5 plus one copy of the pieces.
        // written is one copy's length.
        ASSERT_EQ(fileio::appendAll(fd.get(), views, nullptr, landing, written), 0);
        EXPECT_EQ(landing, 5 + joined(pieces).size());
        EXPECT_EQ(written, joined(pieces).size());
        EXPECT_EQ(readFile(path), "head|" + joined(pieces) + joined(pieces));
    }
}

// The hooks count calls, not pieces: the write numbered k fails (once, or with all later
// ones), another program's change runs just before it, and a kill inside it leaves only the
// first bytes of its pieces on disk.
TEST(CheckedWrite, HooksFailChangeOrKillTheWriteNumbered) {
    TempDir dir;
    const std::string path = dir / "f";
    // Recreates the empty file, then makes three writeAll calls at offsets 0, 4 and 8. The hooks
    // therefore see calls 0, 1 and 2, and writes ends at 3.
    const auto writeThree = [&](fileio::IoHooks& hooks, std::vector<int>& results) {
        writeFile(path, "");
        fileio::Fd fd;
        EXPECT_EQ(fileio::openPath(path, O_RDWR, fd), 0);
        for (std::uint64_t i = 0; i < 3; ++i) results.push_back(fileio::writeAll(fd.get(), {"ab", "", "cd"}, 4 * i, &hooks));
    };
    struct Case {
        const char* name;
        int failAt;
        bool failAll;
        std::vector<int> results;
    };
    // failAt counts from 0, so 1 hits the second call. With failAll every later call fails too,
    // and -1 matches no call.
    const Case cases[] = {
        {"one failure", 1, false, {0, ENOSPC, 0}},
        {"a disk that stays full", 1, true, {0, ENOSPC, ENOSPC}},
        {"none", -1, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fileio::IoHooks hooks;
        hooks.failAt = c.failAt;
        hooks.failAll = c.failAll;
        hooks.failErrno = ENOSPC;
        std::vector<int> results;
        writeThree(hooks, results);
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(hooks.writes, 3);
    }

    fileio::IoHooks change;
    // The callback runs just before the third call; the test checks only that it received a valid
    // descriptor.
    change.changeAt = 2;
    int seen = -1;
    change.change = [&](int fd) { seen = fd; };
    std::vector<int> results;
    writeThree(change, results);
    EXPECT_GE(seen, 0);

    writeFile(path, "0123456789");
    // The kill happens in a child process so the test survives it; -1 is the status expected from
    // a child that never returned.
    const int status = test::exitStatusInChild([&] {
        fileio::Fd fd;
        if (fileio::openPath(path, O_RDWR, fd) != 0) return 1;
        fileio::IoHooks hooks;
        // The pieces join to abcdef at offset 2. Only abc reaches disk, replacing 234 of
        // 0123456789 to give 01abc56789.
        hooks.killAt = 0;
        hooks.killAfterBytes = 3;
        return fileio::writeAll(fd.get(), {"ab", "", "cd", "ef"}, 2, &hooks);
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(readFile(path), "01abc56789");
}

TEST(CheckedRead, ExactlyOrUpToTheEnd) {
    TempDir dir;
    const std::string path = dir / "f";
    writeFile(path, "0123456789");
    fileio::Fd fd;
    ASSERT_EQ(fileio::openPath(path, O_RDONLY, fd), 0);
    char buffer[16];
    // Reads exactly 4 bytes at offset 6. Asking for 5 there would run past the 10-byte end, which
    // readAll reports as kChangedMeanwhile.
    ASSERT_EQ(fileio::readAll(fd.get(), buffer, 4, 6), 0);
    EXPECT_EQ(std::string_view(buffer, 4), "6789");
    EXPECT_EQ(fileio::readAll(fd.get(), buffer, 5, 6), kChangedMeanwhile);
    std::size_t got = 0;
    // From offset 7 readUpTo returns the 3 bytes present, although 16 were allowed.
    ASSERT_EQ(fileio::readUpTo(fd.get(), buffer, sizeof buffer, 7, got), 0);
    EXPECT_EQ(std::string_view(buffer, got), "789");
}

// One owner: a moved descriptor is closed once, by its last owner; release hands it over.
TEST(Descriptor, ClosedOnceByItsLastOwner) {
    TempDir dir;
    writeFile(dir / "f", "x");
    int raw = -1;
    {
        fileio::Fd first;
        ASSERT_EQ(fileio::openPath(dir / "f", O_RDONLY, first), 0);
        raw = first.get();
        fileio::Fd second = std::move(first);
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.get(), raw);
        EXPECT_EQ(::fcntl(raw, F_GETFD), FD_CLOEXEC);
    }
    // Leaving the scope closed the number once, through second, so fcntl on it now fails.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
    fileio::Fd kept;
    ASSERT_EQ(fileio::openPath(dir / "f", O_RDONLY, kept), 0);
    // After release the caller owns the number and must close it.
    const int handed = kept.release();
    EXPECT_FALSE(kept.isOpen());
    EXPECT_EQ(::close(handed), 0);
    // Failures come back as the errno value.
    EXPECT_EQ(fileio::openPath(dir / "missing", O_RDONLY, kept), ENOENT);
}

TEST(FileOps, NamesWithAPrefixAndNeverFollowedLinks) {
    TempDir dir;
    for (const char* name : {"journal-1", "journal-2", "history-1"}) writeFile(dir / name, "");
    ASSERT_EQ(::symlink((dir / "journal-1").c_str(), (dir / "journal-link").c_str()), 0);
    fileio::Fd folder;
    ASSERT_EQ(fileio::openPath(dir.path(), O_RDONLY | O_DIRECTORY, folder), 0);
    std::vector<std::string> names;
    // The link is listed under its own name. The order is not set, hence the sort.
    ASSERT_EQ(fileio::namesIn(folder.get(), "journal-", names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"journal-1", "journal-2", "journal-link"}));
    fileio::Fd link;
    EXPECT_EQ(fileio::openAt(folder.get(), "journal-link", O_RDONLY | O_NOFOLLOW, link), ELOOP);
    fileio::Status st;
    // By default statusAt describes the link itself; passing true follows it to the regular file.
    ASSERT_EQ(fileio::statusAt(folder.get(), "journal-link", st), 0);
    EXPECT_FALSE(st.isFile());
    ASSERT_EQ(fileio::statusAt(folder.get(), "journal-link", st, true), 0);
    EXPECT_TRUE(st.isFile());
}

}  // namespace
}  // namespace quorvel
