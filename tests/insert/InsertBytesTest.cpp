/*
 * Tests detail::insertBytesAt and insertBytesAt, which insert a byte string into an open
 * descriptor at an offset by moving the bytes after it toward the end of the file. A parameterised
 * table crosses file lengths, offsets and text lengths with a 7-byte chunk and both growth modes,
 * and compares each result with a plain string splice. Further tests use the real chunk size,
 * check that the inode, mode and owner survive, and check that a bad offset or a pipe gets EINVAL.
 * They also check that a size limit or an injected write failure leaves the original bytes in
 * place.
 */
#include "InsertBytes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::patterned;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Owns a descriptor opened on path and closes it when the scope ends; a failed open leaves fd
// negative, and it is passed to the call under test unchecked.
struct Fd {
    explicit Fd(const std::string& path, int flags = O_RDWR) : fd(::open(path.c_str(), flags)) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

// Expected result built without the code under test: for "abcde", offset 2 and text "XY" it gives
// "abXYcde"; an offset equal to the length appends, since substr(offset) is then empty.
std::string inserted(const std::string& original, std::size_t offset, const std::string& text) {
    return original.substr(0, offset) + text + original.substr(offset);
}

constexpr std::size_t kSmallChunk = 7;
// Largest size_t, so it cannot collide with a real offset in the table; it is turned into the file
// length when the test runs.
constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

struct Case {
    const char* name;
    std::size_t fileLength;
    std::size_t offset;  // kEnd: the file's length
    std::size_t textLength;
};

// Keeps CTest's listing to the case's name rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// With a 7-byte chunk: moved parts below, at and past one chunk, exact multiples and one
// byte over, and texts shorter than, equal to and longer than both the chunk and the file.
const Case kCases[] = {
    {"front", 30, 0, 3},
    {"end", 30, kEnd, 3},
    {"middle", 30, 11, 3},
    {"empty text", 30, 5, 0},
    {"empty file", 0, 0, 5},
    {"one byte file", 1, 0, 1},
    {"moved part one chunk", 7, 0, 2},
    {"moved part one byte over a chunk", 8, 0, 2},
    {"moved part two chunks exactly", 14, 0, 3},
    {"moved part two chunks and one", 20, 5, 3},
    {"text as long as a chunk", 21, 0, 7},
    {"text longer than a chunk", 23, 2, 16},
    {"text longer than the file", 9, 4, 40},
    {"text longer than the moved part", 6, 3, 5},
    {"end of a many-chunk file", 100, kEnd, 9},
};

// Pairs a table case with the preallocate flag of MoveTuning, so every case runs once in each
// growth mode.
class InsertBytesTable : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(InsertBytesTable, ShiftsTheTailAndKeepsTheHead) {
    const auto& [c, preallocate] = GetParam();
    TempDir dir;
    const std::string path = dir / "f";
    const std::string original = patterned(c.fileLength);
    const std::string text = patterned(c.textLength, 3);
    // For the "end" case kEnd becomes 30, so the 3-byte text is appended.
    const std::size_t offset = c.offset == kEnd ? c.fileLength : c.offset;
    writeFile(path, original);
    {
        Fd f(path);
        // The two braced values fill the first two MoveTuning fields; the 7-byte chunk makes even
        // a 30-byte file move in several pieces. The inner scope closes the descriptor before the
        // file is read back.
        ASSERT_EQ(detail::insertBytesAt(f.fd, offset, text, {kSmallChunk, preallocate}), 0);
    }
    EXPECT_EQ(readFile(path), inserted(original, offset, text));
}

INSTANTIATE_TEST_SUITE_P(SmallChunks, InsertBytesTable,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "front
                             // preallocated" becomes "front_preallocated".
                             std::string name = std::get<0>(info.param).name;
                             name += std::get<1>(info.param) ? " preallocated" : " grown by writing";
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The real chunk size: files just past one and two chunks.
TEST(InsertBytes, FilesLargerThanTheChunk) {
    // The public insertBytesAt runs with default tuning, so the lengths sit around
    // kMoveChunkBytes: exactly one chunk, one byte over, and two chunks plus three.
    constexpr std::size_t chunk = detail::kMoveChunkBytes;
    for (const std::size_t length : {chunk, chunk + 1, 2 * chunk + 3}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string path = dir / "big";
        const std::string original = patterned(length);
        writeFile(path, original);
        {
            Fd f(path);
            ASSERT_EQ(insertBytesAt(f.fd, 1, "ABC"), 0);
        }
        // EXPECT_TRUE on == prints no operands on failure, unlike EXPECT_EQ on these long strings.
        EXPECT_TRUE(readFile(path) == inserted(original, 1, "ABC"));
    }
}

TEST(InsertBytes, ChangesTheFileInPlace) {
    TempDir dir;
    const std::string path = dir / "f";
    writeFile(path, patterned(5000));
    // A non-default mode, so the comparison at the end shows that it survived.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Two insertions of the 4-byte "text", each through a fresh descriptor and a different chunk
    // size, hence the 8-byte growth; equal inode and device show the same file was rewritten.
    for (const std::size_t chunk : {std::size_t{64}, detail::kMoveChunkBytes}) {
        Fd f(path);
        ASSERT_EQ(detail::insertBytesAt(f.fd, 0, "text", {chunk}), 0);
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_size, before.st_size + 8);
}

TEST(InsertBytes, RejectsAnOffsetPastTheEndAndANonRegularFile) {
    TempDir dir;
    const std::string path = dir / "f";
    writeFile(path, "xyz");
    {
        Fd f(path);
        // Offset 4 is one past the 3-byte length, while offset 3 would append; the file must still
        // read "xyz".
        EXPECT_EQ(insertBytesAt(f.fd, 4, "A"), EINVAL);
    }
    EXPECT_EQ(readFile(path), "xyz");

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The write end of a pipe is not a regular file.
    EXPECT_EQ(insertBytesAt(pipeFds[1], 0, "A"), EINVAL);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// A file-size limit one byte short of the final length: the growth fails, and the file
// keeps every byte, its length and its place, whichever way it is grown.
TEST(InsertBytes, SizeLimitFailsBeforeAnyByteMoves) {
    // The entries use default tuning with the text placed before the whole file, an append at
    // offset 100, and the small chunk in each growth mode.
    struct Limit {
        const char* name;
        std::size_t fileLength;
        std::size_t offset;
        detail::MoveTuning tuning;
    };
    const Limit limits[] = {
        {"moved part in one buffer", 100, 0, {}},
        {"append", 100, 100, {}},
        {"chunked, preallocated", 100, 3, {kSmallChunk, true}},
        {"chunked, grown by writing", 100, 3, {kSmallChunk, false}},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        TempDir dir;
        const std::string path = dir / "f";
        const std::string original = patterned(limit.fileLength);
        const std::string text = patterned(12, 5);
        writeFile(path, original);
        // Runs in a child so the lowered RLIMIT_FSIZE stays out of the test process; the child's
        // exit status carries insertBytesAt's return code, and 100 marks a failed setrlimit.
        const int status = test::exitStatusInChild([&] {
            ignoreFileSizeLimitSignal();
            // For 100 bytes and a 12-byte text the limit is 111, one short of the 112 the result
            // needs.
            const rlim_t max = limit.fileLength + text.size() - 1;
            const rlimit rl{max, max};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 100;
            Fd f(path);
            return detail::insertBytesAt(f.fd, limit.offset, text, limit.tuning);
        });
        EXPECT_EQ(status, EFBIG);
        // Passes only if no byte was moved before the growth failed.
        EXPECT_TRUE(readFile(path) == original);
    }
}

// A write failing part-way through the move (an I/O error after the growth succeeded):
// the bytes already moved are moved back, so the file ends as it was.
TEST(InsertBytes, WriteFailurePartWayIsUndone) {
    struct Shape {
        const char* name;
        std::size_t fileLength;
        std::size_t offset;
        std::size_t textLength;
        detail::MoveTuning tuning;
    };
    const Shape shapes[] = {
        {"one buffer", 20, 2, 5, {64}},
        {"one buffer, text longer than the moved part", 20, 17, 9, {64}},
        {"chunked, short shift", 40, 3, 2, {kSmallChunk}},
        {"chunked, shift longer than a chunk", 40, 0, 11, {kSmallChunk}},
        {"chunked, grown by writing", 40, 0, 11, {kSmallChunk, false}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        const std::string path = dir / "f";
        const std::string original = patterned(shape.fileLength);
        const std::string text = patterned(shape.textLength, 9);
        // Index of the write that MoveTuning::failingWrite makes fail, counted from 0; each round
        // rewrites the original file first, and the loop ends at the first index that no write
        // reaches.
        int failing = 0;
        for (;; ++failing) {
            SCOPED_TRACE(failing);
            writeFile(path, original);
            detail::MoveTuning tuning = shape.tuning;
            tuning.failingWrite = failing;
            Fd f(path);
            const int rc = detail::insertBytesAt(f.fd, shape.offset, text, tuning);
            if (rc == 0) break;  // every write before this one was tried
            // Injected failures come back as EIO, and ASSERT_TRUE stops at the first round that
            // leaves the file changed.
            EXPECT_EQ(rc, EIO);
            ASSERT_TRUE(readFile(path) == original);
        }
        // At least two failing rounds means at least one failure struck after a write had
        // succeeded, so an undo really ran.
        EXPECT_GE(failing, 2);
        // The round that succeeded started from a fresh original, so the file must hold the full
        // insertion.
        EXPECT_EQ(readFile(path), inserted(original, shape.offset, text));
    }
}

}  // namespace
}  // namespace quorvel
