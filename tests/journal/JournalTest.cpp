#include "FailureReasons.h"
#include "FileFailure.h"
#include "FitCases.h"
#include "InsertBytes.h"
#include "InsertFile.h"
#include "Journal.h"
#include "JournalLayout.h"
#include "OrdinaryUser.h"
#include "RecoveryText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include "FileIdentity.h"
#include "Maintenance.h"
#include "PosixFileSystem.h"
#include "RecordingDesktop.h"
#include "RecordingFeedback.h"
#include "RecordingSelection.h"
#include "Transfer.h"
#include "UnsettledFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::test {

constexpr std::uint64_t kAuto = ~std::uint64_t{0};

// The fields of an entry as the previous version wrote them; kAuto takes the length of
// what is written.
struct V1Entry {
    std::uint32_t kind = 1;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint64_t oldSize = 0;
    std::uint64_t offset = 0;
    std::uint64_t chunk = 1 << 18;
    std::uint64_t textLength = kAuto;
    std::uint64_t savedLength = kAuto;
    std::uint64_t growth = kAuto;
};

// A journal file in the previous version's format (two step records in the first page,
// the entry at 4096), sealed as it sealed them; with records, one moving step from byte 5
// to byte 20 of the file.
inline std::string v1Journal(const V1Entry& e, const std::string& path, const std::string& text,
                             const std::string& saved, int records) {
    struct Header {
        std::uint64_t magic, serial;
        std::uint32_t kind, unused;
        std::uint64_t dev, ino, oldSize, offset, chunk, pathLength, textLength, savedLength, growth, check;
    } h{};
    struct Record {
        std::uint64_t magic, serial, seq;
        std::uint32_t phase, unused;
        std::uint64_t cut, end, slotOffset, slotLength, check;
    } r{};
    const auto bytes = [](const auto& v) { return std::string_view(reinterpret_cast<const char*>(&v), sizeof v); };
    h.magic = 0x51564a52454e5452ULL;
    h.serial = 1;
    h.kind = e.kind;
    h.dev = e.dev;
    h.ino = e.ino;
    h.oldSize = e.oldSize;
    h.offset = e.offset;
    h.chunk = e.chunk;
    h.pathLength = path.size();
    h.textLength = e.textLength == kAuto ? text.size() : e.textLength;
    h.savedLength = e.savedLength == kAuto ? saved.size() : e.savedLength;
    h.growth = e.growth == kAuto ? text.size() : e.growth;
    h.check = journal::hashBytes(journal::hashBytes(journal::hashBytes(journal::hashBytes(2, bytes(h)), path), text), saved);
    std::string out(4096, '\0');
    if (records > 0) {
        r.magic = 0x51564a5253544550ULL;
        r.serial = 1;
        r.phase = 2;
        r.cut = 5;
        r.end = 20;
        r.slotOffset = 8192;
        r.check = journal::hashBytes(1, bytes(r));
        out.replace(0, sizeof r, bytes(r));
    }
    out += std::string(bytes(h)) + path + text + saved;
    out.resize((out.size() + 4095) / 4096 * 4096 + 8192, '\0');
    return out;
}

}  // namespace quorvel::test

namespace quorvel {
namespace {

using test::patterned;
using test::readFile;
using test::TempDir;
using test::writeFile;

std::vector<std::string> namesIn(const std::string& folder) { return test::namesIn(folder, {"generation"}); }

constexpr std::size_t kChunk = 1024;
const std::string kText = "TEXT";

// A front insertion into path that a kill stops after moving a few pieces: the file is
// then neither old nor new, and folder holds the stopped process's journal.
void killMidInsertion(const std::string& folder, const std::string& path, const std::string& text = kText) {
    closeProcessJournal();  // the child must not share this process's journal
    const int status = test::exitStatusInChild([&] {
        setJournalFolder(folder);
        InsertTarget target;
        if (openForInsertion(path, target) != 0) return 1;
        journal::IoHooks hooks;
        hooks.killAt = 8;
        hooks.killAfterBytes = 100;
        journal::MoveTuning tuning;
        tuning.chunkBytes = kChunk;
        tuning.hooks = &hooks;
        return insertIntoOpenFile(target, text, InsertPlacement::Front, tuning);
    });
    ASSERT_EQ(status, -1);
}

class Recovery : public ::testing::Test {
public:
    Recovery() {
        writeFile(path, original);
        killMidInsertion(folder, path);
    }
    ~Recovery() override { setJournalFolder(""); }

    TempDir dir;
    const std::string folder = dir / "state";
    const std::string path = dir / "f";
    const std::string original = patterned(20 * kChunk);
};

TEST_F(Recovery, FinishesAStoppedFrontInsertionOnceAndTellsIt) {
    // The fixture's stopped insertion, then one into a GBK file with CRLF breaks, whose
    // journal holds the text as it was written: in GBK, with CRLF.
    std::string lyrics;
    while (lyrics.size() < 20 * kChunk) lyrics += test::gbk("[00:12.34]月亮代表我的心\r\n");
    struct Case {
        const char* name;
        std::string content, text, expected;
    };
    const Case cases[] = {
        {"binary", original, kText, kText + original},
        {"GBK with CRLF", lyrics, "[by:整理者]\n", test::gbk("[by:整理者]\r\n") + lyrics},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            writeFile(path, c.content);
            killMidInsertion(folder, path, c.text);
        }
        const std::string broken = readFile(path);
        ASSERT_NE(broken, c.content);
        ASSERT_NE(broken, c.expected);
        ASSERT_EQ(namesIn(folder).size(), 1u);

        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_TRUE(readFile(path) == c.expected);
        EXPECT_EQ(report.finished, std::vector<std::string>{path});
        EXPECT_NE(recoveryMessage(report).find(path), std::string::npos);
        EXPECT_TRUE(namesIn(folder).empty());
        EXPECT_EQ(recoveryMessage(recoverInterruptedInsertions(folder)), "");
    }
}

// Another program wrote the file after the stop: the entry is kept, not applied, and
// told about exactly once. Bytes it only appended are no reason: they are kept after the
// moved part, and the insertion is finished.
TEST_F(Recovery, LeavesAFileChangedMeanwhileAloneAndTellsOnce) {
    struct Change {
        const char* name;
        void (*apply)(const std::string& path);
        bool finished;
    };
    const Change changes[] = {
        {"appended to", [](const std::string& p) { writeFile(p, readFile(p) + "more"); }, true},
        {"cut short", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 100), 0); }, false},
        {"replaced by a new file",
         [](const std::string& p) {
             writeFile(p + ".new", "other");
             ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
         },
         false},
        {"removed", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        writeFile(path, original);
        for (const std::string& name : namesIn(folder)) ::unlink((folder + "/" + name).c_str());
        killMidInsertion(folder, path);
        change.apply(path);
        const std::string changed = test::exists(path) ? readFile(path) : "";

        const RecoveryReport report = recoverInterruptedInsertions(folder);
        if (change.finished) {
            EXPECT_EQ(report.finished, std::vector<std::string>{path});
            EXPECT_EQ(readFile(path), kText + original + "more");
            EXPECT_TRUE(namesIn(folder).empty());
            continue;
        }
        EXPECT_EQ(report.leftAlone, std::vector<std::string>{path});
        EXPECT_TRUE(report.finished.empty() && report.undone.empty());
        EXPECT_NE(recoveryMessage(report).find(path), std::string::npos);
        EXPECT_EQ(test::exists(path) ? readFile(path) : "", changed);
        ASSERT_EQ(namesIn(folder).size(), 1u);  // kept for the user
        EXPECT_EQ(recoveryMessage(recoverInterruptedInsertions(folder)), "");
        EXPECT_EQ(namesIn(folder).size(), 1u);
    }
}

// The state folder has become read-only (a file system remounted after errors): the entry
// cannot be applied now, but the user hears which file is half done, and a later start
// with the folder writable again finishes it.
TEST_F(Recovery, AReadOnlyStateFolderIsToldAndTriedAgain) {
    const std::string broken = readFile(path);
    const int status = test::exitStatusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return 77;
        RecoveryReport report;
        try {
            report = recoverInterruptedInsertions(folder);
        } catch (const std::bad_alloc&) {
            return 5;
        }
        fprintf(stderr, "DBG unfinished=%zu finished=%zu bad=%zu left=%zu folderError=%d\n", report.unfinished.size(), report.finished.size(), report.bad.size(), report.leftAlone.size(), report.folderError);
        if (report.unfinished != std::vector<std::string>{path}) return 1;
        if (recoveryMessage(report).find(path) == std::string::npos) return 2;
        return readFile(path) == broken ? 0 : 3;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(recoverInterruptedInsertions(folder).finished, std::vector<std::string>{path});
    EXPECT_EQ(readFile(path), kText + original);
}

// The address space is capped to catch an allocation failing; the sanitizers reserve far
// more than any cap leaves.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCappable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceCappable = false;
#else
constexpr bool kAddressSpaceCappable = true;
#endif
#else
constexpr bool kAddressSpaceCappable = true;
#endif

// A process short of memory cannot read a large entry back: its file may be half done, so
// the journal stays, the user hears which file waits, and a later start finishes it.
TEST_F(Recovery, AnEntryTooLargeToReadNowIsKeptAndTriedAgain) {
    if (!kAddressSpaceCappable) GTEST_SKIP() << "the address space cannot be capped under a sanitizer";
    const std::string large(std::size_t{32} << 20, 'L');
    for (const std::string& name : namesIn(folder)) ::unlink((folder + "/" + name).c_str());
    writeFile(path, original);
    killMidInsertion(folder, path, large);
    const std::string broken = readFile(path);
    ASSERT_NE(broken, original);
    ASSERT_NE(broken, large + original);

    const int status = test::exitStatusInChild([&] {
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit before{};
        if (pages == 0 || ::getrlimit(RLIMIT_AS, &before) != 0) return 77;
        // Room for the work around the entry, not for the entry's text.
        rlimit capped = before;
        capped.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{12} << 20);
        if (::setrlimit(RLIMIT_AS, &capped) != 0) return 77;
        RecoveryReport report;
        try {
            report = recoverInterruptedInsertions(folder);
        } catch (const std::bad_alloc&) {
            return 1;
        }
        ::setrlimit(RLIMIT_AS, &before);
        if (report.unfinished != std::vector<std::string>{path}) return 2;
        if (recoveryMessage(report).find(path) == std::string::npos) return 3;
        if (namesIn(folder).size() != 1) return 4;
        return readFile(path) == broken ? 0 : 5;
    });
    if (status == 77) GTEST_SKIP() << "cannot cap the address space";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(recoverInterruptedInsertions(folder).finished, std::vector<std::string>{path});
    EXPECT_TRUE(readFile(path) == large + original);
}

// An entry damaged after its file began to change (a flipped bit, a cut) cannot be told from
// nothing, but it is not one torn while it was written: the journal is set aside and named,
// never removed as if the file were untouched.
TEST(JournalTrust, AnEntryDamagedWhileItsFileWasInChangeIsSetAsideAndTold) {
    struct Damage {
        const char* name;
        std::function<void(const std::string& journal)> apply;
    };
    // The entry begins at 4096: its mark, then its header, path, text and saved bytes.
    const auto flip = [](std::uint64_t at) {
        return [at](const std::string& journal) {
            std::string bytes = readFile(journal);
            ASSERT_LT(at, bytes.size());
            bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
            writeFile(journal, bytes);
        };
    };
    const Damage damages[] = {
        {"the entry's mark", flip(4100)},
        {"its header", flip(4160)},
        {"its path or saved bytes", flip(4300)},
        {"cut short", [](const std::string& journal) { ASSERT_EQ(::truncate(journal.c_str(), 4200), 0); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        const std::string folder = dir / "state";
        const std::string path = dir / "f";
        writeFile(path, patterned(20 * kChunk));
        killMidInsertion(folder, path);
        const std::string broken = readFile(path);
        const std::vector<std::string> names = namesIn(folder);
        ASSERT_EQ(names.size(), 1u);
        damage.apply(folder + "/" + names[0]);

        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_EQ(report.bad, std::vector<std::string>{folder + "/bad-" + names[0]});
        EXPECT_NE(recoveryMessage(report).find("bad-" + names[0]), std::string::npos);
        EXPECT_EQ(readFile(path), broken);
        EXPECT_TRUE(recoveryMessage(recoverInterruptedInsertions(folder)).empty());
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"bad-" + names[0]});
    }
    setJournalFolder("");
}

// The journal, or its folder, is not the user's alone: nothing in it is acted on, the file
// keeps its half-done bytes, the user is told, and start-up goes on. Put right again, the
// same journal finishes the file: only the trust stood in the way.
TEST_F(Recovery, JournalsNotTheUsersAloneAreNeverActedOn) {
    struct Tamper {
        const char* name;
        std::function<void(const std::string& folder, const std::string& journal)> apply, undo;
        bool folderRefused;
    };
    const Tamper tampers[] = {
        {"journal of another user", [](auto&, auto& j) { ASSERT_EQ(::chown(j.c_str(), 65534, 65534), 0); },
         [](auto&, auto& j) { ASSERT_EQ(::chown(j.c_str(), ::geteuid(), ::getegid()), 0); }, false},
        {"journal readable by the group", [](auto&, auto& j) { ASSERT_EQ(::chmod(j.c_str(), 0640), 0); },
         [](auto&, auto& j) { ASSERT_EQ(::chmod(j.c_str(), 0600), 0); }, false},
        {"journal is a link",
         [](auto& f, auto& j) {
             ASSERT_EQ(::rename(j.c_str(), (f + "/../real").c_str()), 0);
             ASSERT_EQ(::symlink((f + "/../real").c_str(), j.c_str()), 0);
         },
         [](auto& f, auto& j) {
             ASSERT_EQ(::unlink(j.c_str()), 0);
             ASSERT_EQ(::rename((f + "/../real").c_str(), j.c_str()), 0);
         },
         false},
        {"folder writable by the group", [](auto& f, auto&) { ASSERT_EQ(::chmod(f.c_str(), 0770), 0); },
         [](auto& f, auto&) { ASSERT_EQ(::chmod(f.c_str(), 0700), 0); }, true},
        {"folder of another user", [](auto& f, auto&) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); },
         [](auto& f, auto&) { ASSERT_EQ(::chown(f.c_str(), ::geteuid(), ::getegid()), 0); }, true},
    };
    const std::string other = dir / "other";
    for (const Tamper& tamper : tampers) {
        SCOPED_TRACE(tamper.name);
        writeFile(path, original);
        writeFile(other, "other");
        for (const std::string& name : namesIn(folder)) ::unlink((folder + "/" + name).c_str());
        killMidInsertion(folder, path);
        const std::string broken = readFile(path);
        ASSERT_EQ(namesIn(folder).size(), 1u);
        const std::string journal = folder + "/" + namesIn(folder)[0];
        tamper.apply(folder, journal);

        for (int start = 0; start < 2; ++start) {
            const RecoveryReport report = recoverInterruptedInsertions(folder);
            EXPECT_EQ(readFile(path), broken);
            EXPECT_TRUE(report.finished.empty() && report.undone.empty() && report.bad.empty());
            const std::string told = recoveryMessage(report);
            if (tamper.folderRefused) {
                EXPECT_EQ(report.folderError, kUnsafeStateFolder);
                EXPECT_EQ(told, unsafeFolderText(folder));
            } else {
                EXPECT_EQ(report.ignored, std::vector<std::string>{journal});
                EXPECT_NE(told.find(journal), std::string::npos) << told;
            }
        }
        // Start-up goes on. Insertion journals nowhere else: with an unsafe folder each file
        // fails untouched.
        setJournalFolder(folder);
        EXPECT_EQ(insertIntoFile(other, "O", InsertPlacement::Front), tamper.folderRefused ? kUnsafeStateFolder : 0);
        EXPECT_EQ(readFile(other), tamper.folderRefused ? "other" : "Oother");
        EXPECT_EQ(readFile(path), broken);
        closeProcessJournal();

        tamper.undo(folder, journal);
        EXPECT_EQ(recoverInterruptedInsertions(folder).finished, std::vector<std::string>{path});
        EXPECT_EQ(readFile(path), kText + original);
    }
}

// The planted journal: another user (a child that dropped to nobody) shares the
// state folder with root and puts in it an entry of the previous version (which carries no
// content check) that would cut root's private file. Root's process refuses the folder.
TEST(JournalTrust, AnotherUsersPlantedJournalNeverTouchesRootsFile) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string victim = dir / "victim";
    writeFile(victim, "secret!!!");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    // A place everyone may write in, as /tmp.
    ASSERT_EQ(::mkdir((dir / "pub").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((dir / "pub").c_str(), 01777), 0);
    const std::string shared = dir / "pub/shared";
    closeProcessJournal();
    const int status = test::exitStatusAsOrdinaryUser([&] {
        if (::mkdir(shared.c_str(), 0700) != 0) return 1;
        const int fd = ::open((shared + "/journal-1-0-0.qj").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return 2;
        test::V1Entry e;
        e.kind = 2;  // a chunked front insertion with no step yet: undone by cutting the file back
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        e.oldSize = 8;
        e.chunk = 1;
        const std::string journal = test::v1Journal(e, victim, "A", "", 0);
        return ::pwrite(fd, journal.data(), journal.size(), 0) == static_cast<ssize_t>(journal.size()) ? 0 : 3;
    });
    if (status == test::kNoOrdinaryUser) GTEST_SKIP() << "cannot run as an ordinary user";
    ASSERT_EQ(status, 0);
    for (const mode_t mode : {0700, 0777}) {
        SCOPED_TRACE(mode);
        if (mode == 0777) {
            // The folder root's own but open to everyone.
            ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
        }
        const RecoveryReport report = recoverInterruptedInsertions(shared);
        EXPECT_EQ(report.folderError, kUnsafeStateFolder);
        EXPECT_EQ(readFile(victim), "secret!!!");
        setJournalFolder(shared);
        EXPECT_EQ(insertIntoFile(victim, "X", InsertPlacement::End), kUnsafeStateFolder);
        EXPECT_EQ(readFile(victim), "secret!!!");
        closeProcessJournal();
    }
    setJournalFolder("");
}

// Journals whose fields no writer of ours produces (crafted in the previous version's
// format, which has no header seal): never acted on, renamed aside once and told once,
// without a large allocation; start-up goes on and the next insertion works.
TEST(JournalTrust, FieldsOutOfRangeAreSetAsideOnce) {
    struct Craft {
        const char* name;
        std::function<void(test::V1Entry&)> change;
        int records = 0;  // steps written for the entry
    };
    const Craft crafts[] = {
        {"huge text length", [](test::V1Entry& e) { e.textLength = std::uint64_t{1} << 62; }},
        {"text length past the journal's end", [](test::V1Entry& e) { e.textLength = 1 << 20; }},
        {"chunked front insertion into an empty file", [](test::V1Entry& e) { e.kind = 2, e.oldSize = 0, e.chunk = 1; }},
        {"growth other than the text", [](test::V1Entry& e) { e.growth = 5; }},
        {"offset past the old end", [](test::V1Entry& e) { e.offset = 10; }},
        {"saved bytes that are not the moved part", [](test::V1Entry& e) { e.oldSize = 100; }},
        {"a step past the old end", [](test::V1Entry& e) { e.kind = 2, e.oldSize = 8, e.chunk = 1, e.savedLength = 0; },
         1},
        // Only the current version takes inserted bytes out again.
        {"a removal in the previous version's format", [](test::V1Entry& e) { e.kind = 4; }},
    };
    for (const Craft& craft : crafts) {
        SCOPED_TRACE(craft.name);
        TempDir dir;
        const std::string folder = dir / "state";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string victim = dir / "victim";
        writeFile(victim, "victim!!!");
        struct stat st {};
        ASSERT_EQ(::stat(victim.c_str(), &st), 0);
        test::V1Entry e;
        e.kind = 1;
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        e.oldSize = 9;
        e.chunk = 1 << 18;
        craft.change(e);
        const std::string journal = test::v1Journal(e, victim, "T", e.kind == 1 ? "victim!!!" : "", craft.records);
        writeFile(folder + "/journal-1-0-0.qj", journal);
        ASSERT_EQ(::chmod((folder + "/journal-1-0-0.qj").c_str(), 0600), 0);

        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_EQ(report.bad, std::vector<std::string>{folder + "/bad-journal-1-0-0.qj"});
        EXPECT_TRUE(report.finished.empty() && report.undone.empty() && report.leftAlone.empty());
        EXPECT_NE(recoveryMessage(report).find("bad-journal-1-0-0.qj"), std::string::npos);
        EXPECT_EQ(readFile(victim), "victim!!!");
        EXPECT_TRUE(recoveryMessage(recoverInterruptedInsertions(folder)).empty());
        setJournalFolder(folder);
        EXPECT_EQ(insertIntoFile(victim, "V", InsertPlacement::Front), 0);
        EXPECT_EQ(readFile(victim), "Vvictim!!!");
        closeProcessJournal();
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"bad-journal-1-0-0.qj"});
    }
    setJournalFolder("");
}

// An entry whose seals are right but whose fields no writer of ours produces (a crafted
// one, resealed): never acted on, set aside once. One of a type or format this program does
// not know is kept for a later program: the file is not touched and the user hears it waits.
TEST_F(Recovery, ResealedSpliceFieldsOutOfRangeAreNeverActedOn) {
    using journal::SpliceHeader;
    struct Craft {
        const char* name;
        std::function<void(SpliceHeader&)> change;
        bool kept;  // for a later program, not bad
    };
    const Craft crafts[] = {
        {"old bytes past the old end", [](SpliceHeader& h) { h.oldLength = h.oldSize + 1; }, false},
        {"new bytes past what the entry holds", [](SpliceHeader& h) { h.newLength = std::uint64_t{1} << 62; }, false},
        {"offset past the old end", [](SpliceHeader& h) { h.offset = h.oldSize + 5; }, false},
        {"a chunk past the bound", [](SpliceHeader& h) { h.chunk = std::uint64_t{1} << 40; }, false},
        {"bytes both taken out and put in mid-file", [](SpliceHeader& h) { h.oldLength = 1; }, false},
        {"an after-image for an insertion", [](SpliceHeader& h) { h.source = 1; }, false},
        {"a content check of another length", [](SpliceHeader& h) { h.leadLength = 3; }, false},
        {"a payload longer than the journal", [](SpliceHeader& h) { h.prefix.payloadLength += 1 << 30; }, false},
        {"a type of a later version", [](SpliceHeader& h) { h.prefix.type = 7; }, true},
        {"a later format", [](SpliceHeader& h) { h.prefix.format = 5; }, true},
    };
    const std::string broken = readFile(path);
    const std::string name = namesIn(folder).at(0);
    const std::string journal = folder + "/" + name;
    const std::string sealed = readFile(journal);
    for (const Craft& craft : crafts) {
        SCOPED_TRACE(craft.name);
        for (const std::string& n : namesIn(folder)) ::unlink((folder + "/" + n).c_str());
        SpliceHeader h;
        std::memcpy(&h, sealed.data() + journal::kEntryOffset, sizeof h);
        // The payload's parts, sealed one after the other as the writer seals them.
        std::vector<std::string> parts;
        std::size_t at = journal::kEntryOffset + sizeof h;
        for (const std::uint64_t length :
             {std::uint64_t{h.prefix.pathLength}, h.newInline, h.oldInline, h.savedLength, h.imageNameLength}) {
            parts.push_back(sealed.substr(at, length));
            at += length;
        }
        craft.change(h);
        h.prefix.headerCheck = journal::headerCheckOf(reinterpret_cast<const char*>(&h), sizeof h);
        h.prefix.check = 0;
        std::uint64_t check = journal::hashBytes(2, journal::bytesOf(h));
        for (const std::string& part : parts) check = journal::hashBytes(check, part);
        h.prefix.check = check;
        std::string crafted = sealed;
        crafted.replace(journal::kEntryOffset, sizeof h, journal::bytesOf(h));
        writeFile(journal, crafted);
        ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);

        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_TRUE(report.finished.empty() && report.undone.empty() && report.leftAlone.empty());
        EXPECT_EQ(readFile(path), broken);
        if (craft.kept) {
            EXPECT_EQ(report.unfinished, std::vector<std::string>{path});
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{name});
        } else {
            EXPECT_EQ(report.bad, std::vector<std::string>{folder + "/bad-" + name});
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"bad-" + name});
        }
    }
    // The entry as written still finishes the file.
    for (const std::string& n : namesIn(folder)) ::unlink((folder + "/" + n).c_str());
    writeFile(journal, sealed);
    ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
    EXPECT_EQ(recoverInterruptedInsertions(folder).finished, std::vector<std::string>{path});
    EXPECT_EQ(readFile(path), kText + original);
}

// A whole journal of the previous version is still settled across an upgrade, by its own
// identity checks: a cut small front insertion is finished; one whose file is now another
// inode is left alone.
TEST(JournalTrust, APreviousVersionsJournalIsSettledByItsOwnChecks) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "file replaced since" : "same file");
        TempDir dir;
        const std::string folder = dir / "state";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = dir / "f";
        writeFile(path, "xyz");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        test::V1Entry e;
        e.kind = 1;
        e.dev = st.st_dev;
        e.ino = st.st_ino + (replaced ? 1 : 0);
        e.oldSize = 3;
        e.chunk = 1 << 18;
        writeFile(folder + "/journal-1-0-0.qj", test::v1Journal(e, path, "AB", "xyz", 0));
        ASSERT_EQ(::chmod((folder + "/journal-1-0-0.qj").c_str(), 0600), 0);
        writeFile(path, "ABx");  // the write was cut after three bytes
        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_EQ(readFile(path), replaced ? "ABx" : "ABxyz");
        EXPECT_EQ(replaced ? report.leftAlone : report.finished, std::vector<std::string>{path});
    }
}

// Another program rewrote the half-done file in place with other bytes of the same length
// and put its time back: same inode, same birth, same size, an old time. The bytes at the
// interruption point are not those the journal expects, so nothing is written.
TEST_F(Recovery, AFileRewrittenInPlaceIsLeftAlone) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string other = patterned(readFile(path).size(), 5);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    const RecoveryReport report = recoverInterruptedInsertions(folder);
    EXPECT_EQ(report.leftAlone, std::vector<std::string>{path});
    EXPECT_EQ(readFile(path), other);
}

// A new file that got the old one's inode number after the stop (ext4 reuses it at once):
// its birth time, or where the file system keeps none its inode generation, tells it from
// the old one, though its bytes, size and time would pass. Skipped where no ext4 image can
// be mounted, or where the new file got another inode.
TEST(JournalTrust, ANewFileWithTheOldInodeNumberIsLeftAlone) {
    struct Volume {
        const char* name;
        const char* mkfsOptions;
        FileIdentity::Kind expected;
    };
    const Volume volumes[] = {
        {"ext4 with birth times", "", FileIdentity::Kind::Birth},
        {"ext4 without birth times", "-I 128", FileIdentity::Kind::Generation},
    };
    for (const Volume& volume : volumes) {
        SCOPED_TRACE(volume.name);
        TempDir dir;
        const std::string image = dir / "image", mnt = dir / "mnt";
        ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
        const std::string mkfs =
            "truncate -s 16M " + image + " && mkfs.ext4 -q -F " + volume.mkfsOptions + " " + image + " >/dev/null 2>&1";
        if (std::system(mkfs.c_str()) != 0) GTEST_SKIP() << "cannot make an ext4 image";
        closeProcessJournal();
        const int status = test::exitStatusInChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                std::system(("mount -o loop " + image + " " + mnt + " 2>/dev/null").c_str()) != 0)
                return 77;
            const std::string folder = mnt + "/state", path = mnt + "/f";
            const std::string original = patterned(20 * kChunk);
            writeFile(path, original);
            struct stat old {};
            if (::stat(path.c_str(), &old) != 0) return 1;
            killMidInsertion(folder, path);
            const std::string broken = readFile(path);
            // Gone, and a new file at the same path with the very same bytes.
            if (::unlink(path.c_str()) != 0) return 2;
            writeFile(path, broken);
            struct stat now {};
            if (::stat(path.c_str(), &now) != 0) return 3;
            if (now.st_ino != old.st_ino) return 78;
            const int fd = ::open(path.c_str(), O_RDONLY);
            FileFacts facts;
            if (factsOf(fd, facts) != 0 || facts.identity.kind != volume.expected) return 4;
            ::close(fd);
            const RecoveryReport report = recoverInterruptedInsertions(folder);
            if (report.leftAlone != std::vector<std::string>{path}) return 5;
            return readFile(path) == broken ? 0 : 6;
        });
        if (status == 77) GTEST_SKIP() << "cannot mount a loop device here";
        if (status == 78) GTEST_SKIP() << "the new file got another inode number";
        EXPECT_EQ(status, 0);
    }
}

// Our own move, copy and delete leave alone a file whose insertion cannot be settled now
// (another program holds it), counted and named; once it can be, they settle it first.
TEST_F(Recovery, MoveCopyAndDeleteLeaveAnUnsettledFileAlone) {
    const std::string broken = readFile(path);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
    PosixFileSystem posix;
    UnsettledFileSystem files(posix, folder);
    const int holder = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);

    FileList list;
    list.append(path);
    list.setChecked(0, true);
    test::RecordingFeedback feedback;
    test::RecordingSelection selection;
    test::RecordingDesktop desktop;
    RunTracker tracker;
    Transfer transfer(list, feedback, files, tracker);
    Maintenance maintenance(list, feedback, selection, files, desktop, tracker);
    feedback.browseFolderAnswers = {dir / "out", dir / "out"};
    transfer.moveChecked();
    transfer.copyChecked();
    maintenance.deleteChecked();
    for (const char* closing : {"已将选中文件移动到指定位置。", "已将选中文件复制到指定位置。", "已将0个选中文件删除。"})
        EXPECT_EQ(feedback.count(std::string("status:") + closing + "1个文件失败！"), 1) << closing;
    EXPECT_EQ(feedback.count("details:失败的文件：\n" + path + "：上次加入未完成"), 3);
    for (const std::string& call : desktop.calls) EXPECT_FALSE(call.starts_with("trash:")) << call;
    EXPECT_EQ(readFile(path), broken);
    EXPECT_TRUE(namesIn(dir / "out").empty());

    ::close(holder);
    feedback.browseFolderAnswers = {dir / "out"};
    transfer.moveChecked();
    EXPECT_EQ(feedback.count("status:已将选中文件移动到指定位置。"), 1);
    EXPECT_EQ(readFile(dir / "out/f"), kText + original);
}

// A process that inserts into the file later, without having recovered at its start,
// first finishes the stopped entry, then inserts its own text; the entry is gone.
TEST_F(Recovery, NextInsertionIntoTheFileFinishesTheStoppedOneFirst) {
    setJournalFolder(folder);
    EXPECT_EQ(insertIntoFile(path, "B", InsertPlacement::Front), 0);
    EXPECT_EQ(readFile(path), "B" + kText + original);
    closeProcessJournal();
    EXPECT_TRUE(namesIn(folder).empty());
}

// A full disk in the middle of the move: a passing failure is finished at once; one that
// stays counts the file as failed and leaves the entry to the next start, which
// finishes it.
TEST(FullDisk, MidMoveFailureIsFinishedAtOnceOrAtTheNextStart) {
    for (const bool stays : {false, true}) {
        SCOPED_TRACE(stays ? "disk stays full" : "passing failure");
        TempDir dir;
        const std::string folder = dir / "state";
        const std::string path = dir / "f";
        const std::string original = patterned(20 * kChunk);
        writeFile(path, original);
        setJournalFolder(folder);
        InsertTarget target;
        ASSERT_EQ(openForInsertion(path, target), 0);
        journal::IoHooks hooks;
        hooks.failAt = 9;  // a few pieces moved
        hooks.failAll = stays;
        hooks.failErrno = ENOSPC;
        journal::MoveTuning tuning;
        tuning.chunkBytes = kChunk;
        tuning.hooks = &hooks;
        const int error = insertIntoOpenFile(target, kText, InsertPlacement::Front, tuning);
        ASSERT_EQ(target.close(), 0);
        closeProcessJournal();
        if (!stays) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(readFile(path), kText + original);
            EXPECT_TRUE(namesIn(folder).empty());
            continue;
        }
        EXPECT_EQ(error, ENOSPC);
        EXPECT_NE(readFile(path), kText + original);
        EXPECT_EQ(namesIn(folder).size(), 1u);
        const RecoveryReport report = recoverInterruptedInsertions(folder);
        EXPECT_EQ(report.finished, std::vector<std::string>{path});
        EXPECT_EQ(readFile(path), kText + original);
        EXPECT_TRUE(namesIn(folder).empty());
    }
    setJournalFolder("");
}

// A real full disk, on a small file system of the test's own (skipped where the test may
// not mount one): no room for the journal, or no room for the growth, leaves the file as
// it was.
TEST(FullDisk, RealFullFileSystemLeavesFilesOld) {
    TempDir dir;
    const std::string mnt = dir / "mnt";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
    closeProcessJournal();
    const int status = test::exitStatusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("quorvel-test", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        const std::string small = mnt + "/small", large = mnt + "/large";
        writeFile(small, "small");
        const std::string original = patterned(300 << 10);
        writeFile(large, original);
        // The journal exists (an insertion went through), then the disk fills up.
        setJournalFolder(mnt + "/state");
        if (insertIntoFile(small, "A", InsertPlacement::Front) != 0) return 1;
        const auto fill = [&] {
            const int filler = ::open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const std::string block(4096, 'f');
            while (::write(filler, block.data(), block.size()) > 0) {
            }
            ::close(filler);
        };
        fill();
        if (insertIntoFile(large, "TEXT", InsertPlacement::Front) != kNoRoomForJournal) return 2;
        const int end = insertIntoFile(large, std::string(8192, 'E'), InsertPlacement::End);
        if (end != ENOSPC && end != kNoRoomForJournal) return 3;
        if (readFile(large) != original || readFile(small) != "Asmall") return 4;
        // No journal at all when even that cannot be made.
        closeProcessJournal();
        fill();
        if (insertIntoFile(small, "B", InsertPlacement::Front) != kNoRoomForJournal) return 5;
        return readFile(small) == "Asmall" ? 0 : 6;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(status, 0);
}

// A nearly full copy-on-write volume (a loop mount the test makes; skipped where it cannot):
// rewriting blocks there needs new room, so a file whose rewrite the free space does not
// cover with a margin is refused untouched ("磁盘空间不足"). On btrfs that holds for every
// insertion; on XFS only for a rewritten part that shares extents (a reflink copy), so
// appends and files of their own go on as before.
TEST(FullDisk, NearlyFullCopyOnWriteVolumeRefusesTheFileUntouched) {
    struct Volume {
        const char* name;
        const char* make;  // makes the image at $1
        bool sharedOnly;   // only files with shared extents are refused
        long freeBytes;    // left free: well below what a rewrite of 8 MiB asks for
    };
    const Volume volumes[] = {
        {"btrfs", "truncate -s 160M \"$1\" && mkfs.btrfs -q -f \"$1\"", false, 512 << 10},
        // XFS reserves room for a whole preallocated range, allocated or not.
        {"xfs", "truncate -s 320M \"$1\" && mkfs.xfs -q -f -m reflink=1 \"$1\"", true, 16 << 20},
    };
    for (const Volume& volume : volumes) {
        SCOPED_TRACE(volume.name);
        TempDir dir;
        const std::string image = dir / "image", mnt = dir / "mnt";
        ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
        if (std::system(("sh -c '" + std::string(volume.make) + "' sh " + image + " >/dev/null 2>&1").c_str()) != 0) {
            std::printf("[  SKIPPED ] cannot make a %s image\n", volume.name);
            continue;
        }
        closeProcessJournal();
        const int status = test::exitStatusInChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                std::system(("mount -o loop " + image + " " + mnt + " 2>/dev/null").c_str()) != 0)
                return 77;
            setJournalFolder(dir / "state");
            const std::string original = patterned(8 << 20);
            const std::string shared = mnt + "/shared", plain = mnt + "/plain";
            writeFile(plain, original);
            writeFile(shared, original);
            // On XFS a reflink copy shares the extents of the file it was made from.
            if (volume.sharedOnly && std::system(("cp --reflink=always " + shared + " " + mnt + "/copy").c_str()) != 0)
                return 78;
            // With room, the insertion goes on.
            writeFile(mnt + "/small", "small");
            if (insertIntoFile(mnt + "/small", "A", InsertPlacement::Front) != 0) return 1;
            // Nearly full: filled up, then a little given back.
            const int filler = ::open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string block(1 << 16, 'f');
            while (::write(filler, block.data(), block.size()) > 0) {
            }
            ::fsync(filler);
            struct stat st {};
            ::fstat(filler, &st);
            if (::ftruncate(filler, st.st_size - volume.freeBytes) != 0) return 2;
            ::close(filler);
            ::sync();
            const int front = insertIntoFile(shared, "TEXT", InsertPlacement::Front);
            if (front != ENOSPC || readFile(shared) != original) return 3;
            if (describeFailure(front) != "磁盘空间不足") return 4;
            // An append rewrites nothing; only btrfs copies the metadata it touches.
            const int end = insertIntoFile(shared, "TEXT", InsertPlacement::End);
            if (volume.sharedOnly ? end != 0 || readFile(shared) != original + "TEXT"
                                  : end != ENOSPC || readFile(shared) != original)
                return 10;
            // Blocks that are the file's alone are overwritten in place on XFS.
            const int plainErr = insertIntoFile(plain, "TEXT", InsertPlacement::Front);
            if (volume.sharedOnly ? plainErr != 0 || readFile(plain) != "TEXT" + original
                                  : plainErr != ENOSPC || readFile(plain) != original)
                return 5;
            closeProcessJournal();
            return recoveryMessage(recoverInterruptedInsertions(dir / "state")).empty() ? 0 : 6;
        });
        if (status == 77) {
            std::printf("[  SKIPPED ] cannot mount a %s loop device here\n", volume.name);
            continue;
        }
        if (status == 78) {
            std::printf("[  SKIPPED ] no reflink copies on this %s\n", volume.name);
            continue;
        }
        EXPECT_EQ(status, 0);
    }
    setJournalFolder("");
}

TEST(JournalFolder, NoFolderMeansNothingToDo) {
    TempDir dir;
    const RecoveryReport report = recoverInterruptedInsertions(dir / "none");
    EXPECT_EQ(recoveryMessage(report), "");
    EXPECT_FALSE(test::exists(dir / "none"));
}

// Every path the message names, the state folder's included, is given in the form the front
// end shows (the window decodes names in the legacy code page).
TEST(RecoveryText, NamesEveryPathAsTheFrontEndShowsIt) {
    RecoveryReport report;
    report.finished = {"/f"};
    report.undone = {"/u"};
    report.leftAlone = {"/l"};
    report.bad = {"/b"};
    report.folder = "/state";
    report.folderError = kUnsafeStateFolder;
    const std::string text = recoveryMessage(report, [](const std::string& p) { return "<" + p + ">"; });
    for (const char* path : {"/f", "/u", "/l", "/b", "/state"}) {
        EXPECT_NE(text.find(std::string("<") + path + ">"), std::string::npos) << path;
        EXPECT_EQ(text.find(std::string("\n") + path), std::string::npos) << path;
    }
    EXPECT_NE(recoveryMessage(report).find("\n/f"), std::string::npos);
}

TEST(JournalFolder, ChosenFromTheEnvironment) {
    struct Case {
        const char* override_;
        const char* state;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/q", "/s", "/h", "/x/q"},
        {nullptr, "/s", "/h", "/s/quorvel"},
        {nullptr, nullptr, "/h", "/h/.local/state/quorvel"},
        {nullptr, "relative", "/h", "/h/.local/state/quorvel"},
    };
    const auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    const std::string keep[3] = {std::getenv("QUORVEL_STATE_DIR") ? std::getenv("QUORVEL_STATE_DIR") : "",
                                 std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "",
                                 std::getenv("HOME") ? std::getenv("HOME") : ""};
    for (const Case& c : cases) {
        set("QUORVEL_STATE_DIR", c.override_);
        set("XDG_STATE_HOME", c.state);
        set("HOME", c.home);
        EXPECT_EQ(journalFolder(), c.expected);
    }
    set("QUORVEL_STATE_DIR", keep[0].empty() ? nullptr : keep[0].c_str());
    set("XDG_STATE_HOME", keep[1].empty() ? nullptr : keep[1].c_str());
    set("HOME", keep[2].c_str());
}

// A missing folder is made private to the user; one that cannot be made fails the file
// without touching it.
TEST(JournalFolder, MadePrivateOrTheFileIsNotTouched) {
    TempDir dir;
    writeFile(dir / "f", "xyz");
    writeFile(dir / "plain", "");
    setJournalFolder(dir / "a/b/state");
    EXPECT_EQ(insertIntoFile(dir / "f", "A", InsertPlacement::Front), 0);
    for (const char* folder : {"a", "a/b", "a/b/state"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    setJournalFolder(dir / "plain/state");
    EXPECT_EQ(insertIntoFile(dir / "f", "B", InsertPlacement::Front), kNoRoomForJournal);
    EXPECT_EQ(insertIntoFile(dir / "f", "B", InsertPlacement::End), kNoRoomForJournal);
    EXPECT_EQ(readFile(dir / "f"), "Axyz");
    setJournalFolder("");
}

}  // namespace
}  // namespace quorvel
