#include "FailureReasons.h"
#include "FileFailure.h"
#include "InsertBytes.h"
#include "InsertFile.h"
#include "Journal.h"
#include "RecoveryText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::patterned;
using test::readFile;
using test::TempDir;
using test::writeFile;

std::string inserted(const std::string& original, std::size_t offset, const std::string& text) {
    return original.substr(0, offset) + text + original.substr(offset);
}

// Journal files (running, stopped or kept) in the state folder.
std::vector<std::string> journalsIn(const std::string& folder) { return test::namesIn(folder, {"generation"}); }

// A journal session of its own in a temp state folder, and the mover called as the
// insertion calls it: on a locked file, with the file's identity.
class Mover {
public:
    Mover() : Mover(std::string()) {}
    // In folder, when given (a forked child must open its own journal: the lock of an
    // inherited one stays with the parent).
    explicit Mover(const std::string& stateFolder)
        : state(stateFolder.empty() ? std::make_unique<TempDir>() : nullptr),
          folder(state ? *state / "state" : stateFolder),
          session(folder) {
        EXPECT_EQ(session.open(), 0);
    }

    journal::MoveOutcome insert(const std::string& path, std::size_t offset, const std::string& text,
                               const journal::MoveTuning& tuning = {}) {
        return run(journal::insertBytesAt, path, offset, text, tuning);
    }

    // Takes text back out of the file at offset, as an undo does.
    journal::MoveOutcome remove(const std::string& path, std::size_t offset, const std::string& text,
                               const journal::MoveTuning& tuning = {}) {
        return run(journal::removeBytesAt, path, offset, text, tuning);
    }

    // Writes the file anew from offset to its end with bytes: held by the entry, or from an
    // after-image written first (its writes counted by the same hooks).
    journal::MoveOutcome rewrite(const std::string& path, std::size_t offset, const std::string& bytes,
                                bool fromImage, const journal::MoveTuning& tuning = {}) {
        journal::AfterImage image;
        if (fromImage) {
            if (const int err = image.create(session, tuning.hooks)) return {err};
            // In pieces, as a conversion makes them.
            for (std::size_t at = 0; at < bytes.size(); at += 5)
                if (const int err = image.append(std::string_view(bytes).substr(at, 5))) return {err};
            if (const int err = image.finish()) return {err};
        }
        const auto move = [&](journal::JournalFile& journal, int fd, journal::EntryPlan plan, const std::string& p,
                              std::string_view, const journal::MoveTuning& t, std::string_view) {
            return journal::rewriteBytesAt(journal, fd, plan, p,
                                           fromImage ? journal::NewBytes{{}, &image} : journal::NewBytes{bytes}, t);
        };
        const journal::MoveOutcome outcome = run(move, path, offset, bytes, tuning);
        if (outcome.unfinished) image.keep();
        return outcome;
    }

    // Only when no folder is given: a forked child that dies would leave its own behind.
    std::unique_ptr<TempDir> state;
    const std::string folder;
    journal::JournalSession session;

private:
    template <typename Move>
    journal::MoveOutcome run(Move move, const std::string& path, std::size_t offset, const std::string& text,
                             const journal::MoveTuning& tuning) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(session.lockTarget(fd, st.st_dev, st.st_ino), 0);
        journal::EntryPlan plan;
        FileFacts facts;
        EXPECT_EQ(factsOf(fd, facts), 0);
        plan.identity = facts.identity;
        plan.oldSize = static_cast<std::uint64_t>(st.st_size);
        plan.offset = offset;
        const journal::MoveOutcome outcome = move(session.journal(), fd, plan, path, text, tuning, {});
        ::close(fd);
        return outcome;
    }
};

constexpr std::size_t kSmallChunk = 7;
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

class InsertBytesTable : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(InsertBytesTable, ShiftsTheTailAndKeepsTheHead) {
    const auto& [c, preallocate] = GetParam();
    TempDir dir;
    Mover mover;
    const std::string path = dir / "f";
    const std::string original = patterned(c.fileLength);
    const std::string text = patterned(c.textLength, 3);
    const std::size_t offset = c.offset == kEnd ? c.fileLength : c.offset;
    writeFile(path, original);
    const journal::MoveOutcome outcome = mover.insert(path, offset, text, {kSmallChunk, preallocate});
    EXPECT_EQ(outcome.error, 0);
    EXPECT_FALSE(outcome.unfinished);
    EXPECT_EQ(readFile(path), inserted(original, offset, text));
    EXPECT_EQ(recoveryMessage(recoverInterruptedInsertions(mover.folder)), "");
    EXPECT_EQ(readFile(path), inserted(original, offset, text));
}

// The undo of the same insertion: the file is the original again.
TEST_P(InsertBytesTable, RemovalTakesTheInsertedBytesBackOut) {
    const auto& [c, preallocate] = GetParam();
    TempDir dir;
    Mover mover;
    const std::string path = dir / "f";
    const std::string original = patterned(c.fileLength);
    const std::string text = patterned(c.textLength, 3);
    const std::size_t offset = c.offset == kEnd ? c.fileLength : c.offset;
    writeFile(path, inserted(original, offset, text));
    const journal::MoveOutcome outcome = mover.remove(path, offset, text, {kSmallChunk, preallocate});
    EXPECT_EQ(outcome.error, 0);
    EXPECT_FALSE(outcome.unfinished);
    EXPECT_FALSE(outcome.othersChanged);
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(recoveryMessage(recoverInterruptedInsertions(mover.folder)), "");
    EXPECT_EQ(readFile(path), original);
}

INSTANTIATE_TEST_SUITE_P(SmallChunks, InsertBytesTable,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name;
                             name += std::get<1>(info.param) ? " preallocated" : " grown by writing";
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The real chunk size: files just past one and two chunks.
TEST(InsertBytes, FilesLargerThanTheChunk) {
    constexpr std::size_t chunk = journal::kMoveChunkBytes;
    for (const std::size_t length : {chunk, chunk + 1, 2 * chunk + 3}) {
        SCOPED_TRACE(length);
        TempDir dir;
        Mover mover;
        const std::string path = dir / "big";
        const std::string original = patterned(length);
        writeFile(path, original);
        EXPECT_EQ(mover.insert(path, 1, "ABC").error, 0);
        EXPECT_TRUE(readFile(path) == inserted(original, 1, "ABC"));
    }
}

TEST(InsertBytes, RejectsAnOffsetPastTheEnd) {
    TempDir dir;
    Mover mover;
    const std::string path = dir / "f";
    writeFile(path, "xyz");
    EXPECT_EQ(mover.insert(path, 4, "A").error, EINVAL);
    EXPECT_EQ(readFile(path), "xyz");
}

// A file-size limit one byte short of the final length: the growth fails, and the file
// keeps every byte, its length and its place, whichever way it is grown.
TEST(InsertBytes, SizeLimitFailsBeforeAnyByteMoves) {
    struct Limit {
        const char* name;
        std::size_t fileLength;
        std::size_t offset;
        journal::MoveTuning tuning;
    };
    // The limit also binds the journal: its writes stay below it here.
    const Limit limits[] = {
        {"moved part in one buffer", 100000, 99990, {}},
        {"append", 100000, 100000, {}},
        {"chunked, preallocated", 100000, 3, {kSmallChunk, true}},
        {"chunked, grown by writing", 100000, 3, {kSmallChunk, false}},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        TempDir dir;
        Mover mover;
        const std::string path = dir / "f";
        const std::string original = patterned(limit.fileLength);
        const std::string text = patterned(12, 5);
        writeFile(path, original);
        const int status = test::exitStatusInChild([&] {
            ignoreFileSizeLimitSignal();
            const rlim_t max = limit.fileLength + text.size() - 1;
            const rlimit rl{max, max};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 100;
            const journal::MoveOutcome outcome = mover.insert(path, limit.offset, text, limit.tuning);
            return outcome.unfinished ? 101 : outcome.error;
        });
        EXPECT_EQ(status, EFBIG);
        EXPECT_TRUE(readFile(path) == original);
    }
}

struct Shape {
    const char* name;
    std::size_t fileLength;
    std::size_t offset;
    std::size_t textLength;
    journal::MoveTuning tuning;
};

// Small pieces so that every kind of write (entry, slot, record, move, text) is hit.
const Shape kShapes[] = {
    {"one buffer", 20, 2, 5, {64}},
    {"one buffer, text longer than the moved part", 20, 17, 9, {64}},
    {"append", 20, 20, 5, {64}},
    {"chunked, short shift", 40, 3, 2, {kSmallChunk}},
    {"chunked, shift longer than a chunk", 40, 0, 11, {kSmallChunk}},
    {"chunked, grown by writing", 40, 0, 11, {kSmallChunk, false}},
};

// What a mover does to the file at path, with the tuning given (a test's hooks in it).
using Act = std::function<journal::MoveOutcome(Mover& mover, const std::string& path, const journal::MoveTuning&)>;

// Every report list that says the entry was settled one way or the other.
std::size_t settled(const RecoveryReport& r) {
    return r.finished.size() + r.undone.size() + r.undoFinished.size() + r.undoNotDone.size();
}

// The fault harness: act on a file holding before, its write numbered failing (from 0 on)
// failing once or, when stays, with every later one (a full disk). The file is before at
// once, or the entry is kept and the recovery makes the file before or after, and no journal
// is left behind. Returns how often a recovery finished the change; ends once act succeeds
// with after.
int failAtEveryWrite(const Shape& shape, bool stays, const std::string& before, const std::string& after,
                     const Act& act) {
    TempDir dir;
    const std::string path = dir / "f";
    int failing = 0;
    int finishedLater = 0;
    for (;; ++failing) {
        SCOPED_TRACE(failing);
        writeFile(path, before);
        Mover mover;
        journal::IoHooks hooks;
        hooks.failAt = failing;
        hooks.failAll = stays;
        hooks.failErrno = stays ? ENOSPC : EIO;
        journal::MoveTuning tuning = shape.tuning;
        tuning.hooks = &hooks;
        const journal::MoveOutcome outcome = act(mover, path, tuning);
        if (outcome.error == 0) break;  // every write before this one was tried
        EXPECT_TRUE(outcome.error == hooks.failErrno || outcome.error == kNoRoomForJournal) << outcome.error;
        if (!outcome.unfinished) {
            EXPECT_TRUE(readFile(path) == before);
            continue;
        }
        mover.session.handOff();
        const RecoveryReport report = recoverInterruptedInsertions(mover.folder);
        const std::string now = readFile(path);
        EXPECT_TRUE(now == before || now == after);
        EXPECT_EQ(settled(report), 1u);
        EXPECT_TRUE(journalsIn(mover.folder).empty());
        finishedLater += now == after;
    }
    EXPECT_GE(failing, 2);
    EXPECT_EQ(readFile(path), after);
    return finishedLater;
}

// The kill harness: act on a file holding before, killed at every write (between writes, and
// inside one with only a prefix written), then the recovery, itself killed at every write
// where it moves pieces with saved bytes: after the last recovery the file is exactly before
// or exactly after, nothing is left alone, and no journal is left.
struct Seen {
    int before = 0;
    int after = 0;
};

// recoveryKills: the recovery is killed at every write whatever the shape (it writes pieces).
Seen killAtEveryWrite(const Shape& shape, const std::string& before, const std::string& after, const Act& act,
                      bool recoveryKills = false) {
    TempDir dir;
    const std::string path = dir / "f";
    Seen seen;
    bool ranToEnd = false;
    for (int killAt = 0; !ranToEnd; ++killAt) {
        for (const std::size_t prefix : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
            SCOPED_TRACE("kill at write " + std::to_string(killAt) + " after " + std::to_string(prefix));
            const bool stopRecovery = prefix == 5 && (recoveryKills || (shape.textLength < shape.tuning.chunkBytes &&
                                                                        shape.fileLength - shape.offset > shape.tuning.chunkBytes));
            const int lastRecoveryKill = stopRecovery ? 40 : -1;
            for (int recoveryKill = -1; recoveryKill <= lastRecoveryKill; ++recoveryKill) {
                writeFile(path, before);
                TempDir state;
                const std::string folder = state / "state";
                const int status = test::exitStatusInChild([&] {
                    Mover mover(folder);
                    journal::IoHooks hooks;
                    hooks.killAt = killAt;
                    hooks.killAfterBytes = prefix;
                    journal::MoveTuning tuning = shape.tuning;
                    tuning.hooks = &hooks;
                    return act(mover, path, tuning).error;
                });
                if (status == 0) {
                    ranToEnd = true;
                    EXPECT_EQ(readFile(path), after);
                    break;
                }
                EXPECT_EQ(status, -1);  // killed
                bool recoveryKilled = false;
                if (recoveryKill >= 0) {
                    const std::vector<std::string> names = journalsIn(folder);
                    recoveryKilled = test::exitStatusInChild([&] {
                                         journal::IoHooks hooks;
                                         hooks.killAt = recoveryKill;
                                         hooks.killAfterBytes = prefix;
                                         RecoveryReport report;
                                         for (const std::string& name : names)
                                             if (name.starts_with(journal::kJournalPrefix))
                                                 journal::recoverJournal(folder, name, false, true, report, &hooks);
                                         return 0;
                                     }) == -1;
                }
                const RecoveryReport report = recoverInterruptedInsertions(folder);
                const std::string now = readFile(path);
                if (now != before && now != after) {
                    ADD_FAILURE() << "neither before nor after; recovery killed at " << recoveryKill;
                    return seen;
                }
                EXPECT_TRUE(journalsIn(folder).empty());
                EXPECT_TRUE(report.leftAlone.empty());
                seen.before += now == before;
                seen.after += now == after;
                if (recoveryKill >= 0 && !recoveryKilled) break;  // the recovery has fewer writes
            }
        }
    }
    return seen;
}

journal::MoveOutcome insertAt(Mover& mover, const std::string& path, const Shape& shape, const std::string& text,
                             const journal::MoveTuning& tuning) {
    return mover.insert(path, shape.offset, text, tuning);
}

// A write failing at any point (an I/O error, or a full disk that stays full): the file
// is old at once, or the entry is kept and the recovery makes the file old or new, and
// no journal is left behind.
TEST(InsertBytes, WriteFailureAtAnyPointEndsOldOrNew) {
    for (const Shape& shape : kShapes) {
        for (const bool stays : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (stays ? ", disk stays full" : ", one failure"));
            const std::string original = patterned(shape.fileLength);
            const std::string text = patterned(shape.textLength, 9);
            const int finishedLater = failAtEveryWrite(
                shape, stays, original, inserted(original, shape.offset, text),
                [&](Mover& m, const std::string& path, const journal::MoveTuning& t) { return insertAt(m, path, shape, text, t); });
            if (shape.fileLength - shape.offset > 2 * kSmallChunk && shape.tuning.chunkBytes == kSmallChunk) {
                EXPECT_GT(finishedLater, 0);
            }
        }
    }
}

// Stops the process at every write of an insertion, then at every write of the recovery that
// follows: the file ends exactly old or exactly new.
TEST(InsertBytes, KillAtAnyPointEndsOldOrNewAfterRecovery) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::string original = patterned(shape.fileLength);
        const std::string text = patterned(shape.textLength, 9);
        const Seen seen = killAtEveryWrite(
            shape, original, inserted(original, shape.offset, text),
            [&](Mover& m, const std::string& path, const journal::MoveTuning& t) { return insertAt(m, path, shape, text, t); });
        // An append is always cut back; a front insertion is finished once bytes moved.
        if (shape.offset != shape.fileLength) {
            EXPECT_GT(seen.after, 0);
        }
        EXPECT_GT(seen.before, 0);
    }
}

// Another program that ignores our lock appends a byte while we insert (before any write
// of ours to the journal): its byte is never overwritten nor lost, and the insertion is
// done. The growth lands after it, so the byte ends up after the old content (a front
// insertion moves it with the old bytes), or before the text of an end insertion appended
// after it; where it came first, the outcome says that another program changed the file.
// (An append racing our own write to the file cannot be told from it.)
TEST(InsertBytes, AnotherProgramsAppendIsNeverOverwritten) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::string original = patterned(shape.fileLength);
        const std::string text = patterned(shape.textLength, 9);
        const std::string expected = inserted(original, shape.offset, text);
        const bool atEnd = shape.offset == shape.fileLength;
        int toldChanged = 0;
        for (int changeAt = 0;; ++changeAt) {
            SCOPED_TRACE("append before write " + std::to_string(changeAt));
            TempDir dir;
            const std::string path = dir / "f";
            writeFile(path, original);
            Mover mover;
            journal::IoHooks hooks;
            hooks.changeAt = changeAt;
            struct stat file {};
            ASSERT_EQ(::stat(path.c_str(), &file), 0);
            bool appended = false;
            hooks.change = [&](int fd) {
                struct stat written {};
                ASSERT_EQ(::fstat(fd, &written), 0);
                if (written.st_ino == file.st_ino) return;
                const int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
                ASSERT_EQ(::write(other, "!", 1), 1);
                ::close(other);
                appended = true;
            };
            journal::MoveTuning tuning = shape.tuning;
            tuning.hooks = &hooks;
            const journal::MoveOutcome outcome = mover.insert(path, shape.offset, text, tuning);
            if (hooks.writes <= changeAt) break;  // the insertion ended before this write
            if (!appended) continue;
            const std::string now = readFile(path);
            EXPECT_EQ(outcome.error, 0);
            EXPECT_FALSE(outcome.unfinished);
            if (atEnd && now == original + "!" + text) {
                EXPECT_TRUE(outcome.othersChanged);
            } else {
                ASSERT_EQ(now, expected + "!");
            }
            toldChanged += outcome.othersChanged;
            recoverInterruptedInsertions(mover.folder);
            EXPECT_EQ(readFile(path), now);
        }
        EXPECT_GT(toldChanged, 0);
    }
}

// Another program appends a byte just before our growth, and a kill stops us before the
// growth's landing is recorded: inside the growth (a prefix of it written) or right after
// it. The recovery finds the growth by its bytes at the file's end: a whole appended text
// stays, a begun growth is cut off, and the other program's byte is never lost.
TEST(InsertBytes, KilledBeforeTheLandingIsRecordedKeepsOthersBytes) {
    for (const Shape& shape : kShapes) {
        if (!shape.tuning.preallocate) continue;
        SCOPED_TRACE(shape.name);
        const std::string original = patterned(shape.fileLength);
        const std::string text = patterned(shape.textLength, 9);
        const bool atEnd = shape.offset == shape.fileLength;
        // Write 0 is the entry, 1 the growth, 2 the record of its landing.
        const std::pair<int, std::size_t> kills[] = {{1, 0}, {1, 1}, {1, shape.textLength - 1}, {2, 0}};
        for (const auto& kill : kills) {
            const int killAt = kill.first;
            const std::size_t prefix = kill.second;
            SCOPED_TRACE("kill at write " + std::to_string(killAt) + " after " + std::to_string(prefix));
            TempDir dir;
            const std::string path = dir / "f";
            writeFile(path, original);
            const std::string folder = dir / "state";
            const int status = test::exitStatusInChild([&] {
                Mover mover(folder);
                journal::IoHooks hooks;
                hooks.changeAt = 1;
                hooks.change = [&](int) {
                    const int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
                    if (::write(other, "!", 1) != 1) ::_exit(3);
                    ::close(other);
                };
                hooks.killAt = killAt;
                hooks.killAfterBytes = prefix;
                journal::MoveTuning tuning = shape.tuning;
                tuning.hooks = &hooks;
                return mover.insert(path, shape.offset, text, tuning).error;
            });
            ASSERT_EQ(status, -1);
            const RecoveryReport report = recoverInterruptedInsertions(folder);
            const bool whole = killAt == 2;
            EXPECT_EQ(readFile(path), atEnd && whole ? original + "!" + text : original + "!");
            if (killAt == 1 && prefix == 0) {
                // Nothing of ours at the end: another program's change, told and kept.
                EXPECT_EQ(report.leftAlone.size(), 1u);
                continue;
            }
            EXPECT_EQ((atEnd && whole ? report.finished : report.undone).size(), 1u);
            EXPECT_TRUE(journalsIn(folder).empty());
        }
    }
}

// The outcome the batch sees: done, with a remark when another program appended first.
TEST(InsertBytes, AnotherProgramsAppendIsToldAsARemark) {
    for (const InsertPlacement placement : {InsertPlacement::Front, InsertPlacement::End}) {
        SCOPED_TRACE(placement == InsertPlacement::Front ? "front" : "end");
        TempDir dir;
        const std::string path = dir / "f";
        writeFile(path, "old");
        setJournalFolder(dir / "state");
        InsertTarget target;
        ASSERT_EQ(openForInsertion(path, target), 0);
        journal::IoHooks hooks;
        hooks.changeAt = 1;  // before the growth
        hooks.change = [&](int) {
            const int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
            ASSERT_EQ(::write(other, "!", 1), 1);
            ::close(other);
        };
        journal::MoveTuning tuning;
        tuning.hooks = &hooks;
        EXPECT_EQ(insertIntoOpenFile(target, "T", placement, tuning), kDoneButChangedMeanwhile);
        EXPECT_EQ(readFile(path), placement == InsertPlacement::Front ? "Told!" : "old!T");
        ASSERT_EQ(target.close(), 0);
        closeProcessJournal();
        setJournalFolder("");
    }
    EXPECT_EQ(describeFailure(kDoneButChangedMeanwhile), "已加入，但文件同时被其他程序改动");
    EXPECT_TRUE(isWarning(kDoneButChangedMeanwhile));
}

// ---- taking an insertion back out ----

// A removal that fails at any write (an I/O error, or a full disk that stays full): the file
// keeps its bytes at once, or the recovery brings it to with or without them; no journal stays.
TEST(RemoveBytes, WriteFailureAtAnyPointEndsWithOrWithoutTheBytes) {
    for (const Shape& shape : kShapes) {
        for (const bool stays : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (stays ? ", disk stays full" : ", one failure"));
            const std::string original = patterned(shape.fileLength);
            const std::string text = patterned(shape.textLength, 9);
            (void)failAtEveryWrite(shape, stays, inserted(original, shape.offset, text), original,
                                   [&](Mover& m, const std::string& path, const journal::MoveTuning& t) {
                                       return m.remove(path, shape.offset, text, t);
                                   });
        }
    }
}

// The entry written as the previous version wrote it: the settling of this version still
// brings the file to old or new at every kill point, insertion and removal alike.
TEST(PreviousVersion, KillAtAnyPointEndsOldOrNewAfterRecovery) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::string original = patterned(shape.fileLength);
        const std::string text = patterned(shape.textLength, 9);
        Shape previous = shape;
        previous.tuning.previousFormat = true;
        const Seen put = killAtEveryWrite(previous, original, inserted(original, shape.offset, text),
                                          [&](Mover& m, const std::string& path, const journal::MoveTuning& t) {
                                              return insertAt(m, path, shape, text, t);
                                          });
        EXPECT_GT(put.before, 0);
        const Seen taken = killAtEveryWrite(previous, inserted(original, shape.offset, text), original,
                                            [&](Mover& m, const std::string& path, const journal::MoveTuning& t) {
                                                return m.remove(path, shape.offset, text, t);
                                            });
        EXPECT_GT(taken.after, 0);
    }
}

// Stops the process at every write of a removal (the undo of an insertion), then at every
// write of the recovery that follows: the file ends as it was before the undo or as it was
// before the insertion, never anything else.
TEST(RemoveBytes, KillAtAnyPointEndsWithOrWithoutTheBytesAfterRecovery) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::string original = patterned(shape.fileLength);
        const std::string text = patterned(shape.textLength, 9);
        const Seen seen = killAtEveryWrite(shape, inserted(original, shape.offset, text), original,
                                           [&](Mover& m, const std::string& path, const journal::MoveTuning& t) {
                                               return m.remove(path, shape.offset, text, t);
                                           });
        EXPECT_GT(seen.before, 0);
        EXPECT_GT(seen.after, 0);
    }
}

// Another program appends a byte while the bytes are taken out (before any of our writes):
// its byte moves down with the rest and is kept, and the outcome says so.
TEST(RemoveBytes, AnotherProgramsAppendMovesWithTheRest) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::string original = patterned(shape.fileLength);
        const std::string text = patterned(shape.textLength, 9);
        int told = 0;
        for (int changeAt = 0;; ++changeAt) {
            SCOPED_TRACE("append before write " + std::to_string(changeAt));
            TempDir dir;
            const std::string path = dir / "f";
            writeFile(path, inserted(original, shape.offset, text));
            Mover mover;
            struct stat file {};
            ASSERT_EQ(::stat(path.c_str(), &file), 0);
            bool appended = false;
            journal::IoHooks hooks;
            hooks.changeAt = changeAt;
            hooks.change = [&](int) {
                const int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
                ASSERT_EQ(::write(other, "!", 1), 1);
                ::close(other);
                appended = true;
            };
            journal::MoveTuning tuning = shape.tuning;
            tuning.hooks = &hooks;
            const journal::MoveOutcome outcome = mover.remove(path, shape.offset, text, tuning);
            if (!appended) break;  // the removal ended before this write
            EXPECT_EQ(outcome.error, 0);
            EXPECT_FALSE(outcome.unfinished);
            EXPECT_EQ(readFile(path), original + "!");
            told += outcome.othersChanged;
            recoverInterruptedInsertions(mover.folder);
            EXPECT_EQ(readFile(path), original + "!");
        }
        EXPECT_GT(told, 0);
    }
}

// ---- writing a file anew ----

struct Rewrite {
    const char* name;
    std::size_t fileLength;
    std::size_t offset;     // kept before the new bytes (a byte-order mark)
    std::size_t newLength;  // the new bytes from offset on
    bool fromImage;
};

// A conversion's shapes: the whole file growing by half (in memory or from an after-image),
// shrinking, and the same length, after a kept mark or from the start; pieces of 7 bytes.
const Rewrite kRewrites[] = {
    {"grows by half, in the entry", 40, 0, 60, false},
    {"grows by half, from an after-image", 40, 0, 60, true},
    {"shrinks after a mark, in the entry", 40, 3, 20, false},
    {"shrinks after a mark, from an after-image", 40, 3, 20, true},
    {"same length, from an after-image", 30, 0, 30, true},
};

Shape shapeOf(const Rewrite& r) { return {r.name, r.fileLength, r.offset, r.newLength, {kSmallChunk}}; }

std::string rewritten(const std::string& original, const Rewrite& r) {
    return original.substr(0, r.offset) + patterned(r.newLength, 11);
}

Act rewriteAct(const Rewrite& r) {
    return [r](Mover& m, const std::string& path, const journal::MoveTuning& t) {
        return m.rewrite(path, r.offset, patterned(r.newLength, 11), r.fromImage, t);
    };
}

TEST(RewriteBytes, WritesTheNewBytesInPlaceAndLeavesNothingBehind) {
    for (const Rewrite& r : kRewrites) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        Mover mover;
        const std::string path = dir / "f";
        const std::string original = patterned(r.fileLength);
        writeFile(path, original);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const journal::MoveOutcome outcome = mover.rewrite(path, r.offset, patterned(r.newLength, 11), r.fromImage,
                                                          {kSmallChunk});
        EXPECT_EQ(outcome.error, 0);
        EXPECT_FALSE(outcome.unfinished);
        EXPECT_EQ(readFile(path), rewritten(original, r));
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(journalsIn(mover.folder).size(), 1u);  // this process's own journal, nothing else
        mover.session.handOff();
        EXPECT_EQ(recoveryMessage(recoverInterruptedInsertions(mover.folder)), "");
        EXPECT_TRUE(journalsIn(mover.folder).empty());
    }
}

TEST(RewriteBytes, WriteFailureAtAnyPointEndsOldOrNew) {
    for (const Rewrite& r : kRewrites) {
        for (const bool stays : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (stays ? ", disk stays full" : ", one failure"));
            const std::string original = patterned(r.fileLength);
            const int finishedLater = failAtEveryWrite(shapeOf(r), stays, original, rewritten(original, r), rewriteAct(r));
            EXPECT_GT(finishedLater, 0);
        }
    }
}

// A kill at every write of a rewrite, the after-image's own writes included, then at every
// write of the recovery: exactly old or exactly new, and neither journal nor after-image left.
TEST(RewriteBytes, KillAtAnyPointEndsOldOrNewAfterRecovery) {
    for (const Rewrite& r : kRewrites) {
        SCOPED_TRACE(r.name);
        const std::string original = patterned(r.fileLength);
        const Seen seen = killAtEveryWrite(shapeOf(r), original, rewritten(original, r), rewriteAct(r), true);
        EXPECT_GT(seen.before, 0);
        EXPECT_GT(seen.after, 0);
    }
}

// The after-image changed after the entry named it (a flipped byte, cut short, gone): the
// recovery writes none of its bytes into the file, keeps the entry and tells the file as not
// settled; put right, the next start finishes the file.
TEST(RewriteBytes, ADamagedAfterImageIsNeverWrittenIntoTheFile) {
    const Rewrite r = kRewrites[1];
    const std::string original = patterned(r.fileLength);
    struct Damage {
        const char* name;
        std::function<void(const std::string& image)> apply;
    };
    const Damage damages[] = {
        {"a flipped byte",
         [](const std::string& image) {
             std::string bytes = readFile(image);
             bytes[17] = static_cast<char>(bytes[17] ^ 1);
             writeFile(image, bytes);
         }},
        {"cut short", [](const std::string& image) { ASSERT_EQ(::truncate(image.c_str(), 10), 0); }},
        {"gone", [](const std::string& image) { ASSERT_EQ(::unlink(image.c_str()), 0); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        const std::string path = dir / "f";
        writeFile(path, original);
        const std::string folder = dir / "state";
        const int status = test::exitStatusInChild([&] {
            Mover mover(folder);
            journal::IoHooks hooks;
            // The image's 12 writes, the entry, two steps, the first piece and the next step.
            hooks.killAt = 17;
            journal::MoveTuning tuning{kSmallChunk};
            tuning.hooks = &hooks;
            return mover.rewrite(path, r.offset, patterned(r.newLength, 11), true, tuning).error;
        });
        ASSERT_EQ(status, -1);
        const std::string broken = readFile(path);
        ASSERT_NE(broken, original);
        ASSERT_NE(broken, rewritten(original, r));
        std::string image;
        for (const std::string& name : journalsIn(folder))
            if (name.starts_with("after-")) image = folder + "/" + name;
        ASSERT_FALSE(image.empty());
        const std::string good = readFile(image);
        damage.apply(image);
        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_EQ(report.unfinished, std::vector<std::string>{path});
        EXPECT_TRUE(report.finished.empty() && report.undone.empty());
        EXPECT_EQ(readFile(path), broken);
        writeFile(image, good);
        ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
        EXPECT_EQ(recoverInterruptedInsertions(folder).finished, std::vector<std::string>{path});
        EXPECT_EQ(readFile(path), rewritten(original, r));
        EXPECT_TRUE(journalsIn(folder).empty());
    }
}

}  // namespace
}  // namespace quorvel
