#include "BatchKinds.h"
#include "BeforeImages.h"
#include "FileFailure.h"
#include "FileIo.h"
#include "History.h"
#include "PosixFileSystem.h"
#include "RecordingDesktop.h"
#include "RecordingFeedback.h"
#include "StateFolder.h"
#include "TempDir.h"
#include "Undo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test::patterned;
using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;

TEST(ByteSizes, ReadAsTheUserWritesThemAndShownRounded) {
    const std::pair<const char*, std::optional<std::uint64_t>> sizes[] = {
        {"2GiB", 2 * GiB},          {"2 G", 2 * GiB},       {" 500 MiB\n", 500 * MiB},
        {"1536m", 1536 * MiB},      {"1kb", KiB},           {"0", 0},
        {"4096", 4096},             {"12 B", 12},           {"8388608T", std::uint64_t{1} << 63},
        {"", std::nullopt},         {"G", std::nullopt},    {"-1", std::nullopt},
        {"1.5G", std::nullopt},     {"2 GiBs", std::nullopt}, {"8388609T", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"1 E", std::nullopt}, {"2G 2G", std::nullopt},
    };
    for (const auto& [text, expected] : sizes) {
        SCOPED_TRACE(text);
        std::uint64_t bytes = 12345;
        EXPECT_EQ(parseByteSize(text, bytes), expected.has_value());
        EXPECT_EQ(bytes, expected.value_or(12345));
    }
    const std::pair<std::uint64_t, const char*> shown[] = {
        {0, "0 B"},          {1023, "1023 B"},       {1024, "1 KiB"},           {1536, "1.5 KiB"},
        {MiB - 1, "1 MiB"},  {2 * GiB, "2 GiB"},     {GiB + GiB / 10, "1.1 GiB"}, {~std::uint64_t{0}, "16 EiB"},
    };
    for (const auto& [bytes, text] : shown) EXPECT_EQ(byteSizeText(bytes), text) << bytes;
}

// A state folder of its own, its history, and the undo.
class BeforeImageFolder : public ::testing::Test {
public:
    BeforeImageFolder() { EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0); }

    void setCap(const std::string& text) {
        writeFile(folder + "/" + kBeforeImageCapName, text);
        ASSERT_EQ(::chmod((folder + "/" + kBeforeImageCapName).c_str(), 0600), 0);
    }
    std::vector<std::string> imageFiles() const {
        std::vector<std::string> out;
        for (const std::string& name : test::namesIn(folder))
            if (name.starts_with("before-")) out.push_back(name);
        return out;
    }
    // Everything a read hands out.
    int readBack(BeforeImageReader& reader, const BeforeImageRef& ref, std::string& out) {
        out.clear();
        return reader.read(ref, [&out](std::string_view piece) {
            out.append(piece);
            return 0;
        });
    }

    TempDir dir;
    const std::string folder = dir / "state";
    History history{folder};
};

// Bytes given, bytes of a file in pieces and nothing at all come back exactly, each by its own ref.
TEST_F(BeforeImageFolder, KeptBytesComeBackExactly) {
    const std::string small = "old bytes", large = patterned(600 * KiB + 3, 5);
    writeFile(dir / "source", large);
    const int fd = ::open((dir / "source").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    BeforeImageRef refs[4];
    std::string name;
    {
        auto batch = history.begin(BatchKind::Insertion);
        ASSERT_EQ(batch->keepBeforeImage(small, refs[0]), 0);
        ASSERT_EQ(batch->keepBeforeImage(fd, 100, large.size() - 100, refs[1]), 0);
        ASSERT_EQ(batch->keepBeforeImage("", refs[2]), 0);
        ASSERT_EQ(batch->keepBeforeImage(large, refs[3]), 0);
        name = history.list().batches.at(0).name;
    }
    ::close(fd);
    {
        BatchContent content;
        std::string notice;
        BatchUndoFile file;
        ASSERT_EQ(file.open(folder, name, content, notice), 0) << notice;
        BeforeImageReader reader;
        ASSERT_EQ(reader.open(folder, name, content.batchId), 0);
        const std::string expected[] = {small, large.substr(100), "", large};
        for (int i = 0; i < 4; ++i) {
            std::string out;
            EXPECT_EQ(readBack(reader, refs[i], out), 0) << i;
            EXPECT_EQ(out, expected[i]) << i;
        }
    }
    const HistoryListing listing = history.list();
    EXPECT_EQ(listing.beforeImageBytes, 24 + small.size() + 2 * large.size() - 100);
    EXPECT_EQ(beforeImageLine(listing.beforeImageBytes, listing.cap.bytes), "撤销备份：已用 1.2 MiB，上限 2 GiB");
}

// An image that is not exactly as it was kept, or a file that is not the user's alone, hands out
// no byte: the undo can never write it into a user's file.
TEST_F(BeforeImageFolder, ADamagedImageIsNeverHandedOut) {
    struct Damage {
        const char* name;
        std::function<void(const std::string& file, BeforeImageRef& ref, std::uint64_t& id)> apply;
        int opened;  // what open says; 0: the read says the rest
    };
    const auto flipAt = [](const std::string& file, off_t at) {
        const int fd = ::open(file.c_str(), O_RDWR);
        char c = 0;
        ASSERT_EQ(::pread(fd, &c, 1, at), 1);
        c ^= 0x01;
        ASSERT_EQ(::pwrite(fd, &c, 1, at), 1);
        ::close(fd);
    };
    using Ref = BeforeImageRef;
    using Id = std::uint64_t;
    const Damage damages[] = {
        {"a byte of the image", [&](const std::string& f, Ref& r, Id&) { flipAt(f, static_cast<off_t>(r.offset + r.length - 1)); },
         0},
        {"a byte of the header", [&](const std::string& f, Ref&, Id&) { flipAt(f, 3); }, kBeforeImageLost},
        {"cut inside the image",
         [](const std::string& f, Ref& r, Id&) {
             ASSERT_EQ(::truncate(f.c_str(), static_cast<off_t>(r.offset + r.length / 2)), 0);
         },
         0},
        {"another batch's", [](const std::string&, Ref&, Id& id) { ++id; }, kBeforeImageLost},
        {"a record naming other bytes", [](const std::string&, Ref& r, Id&) { r.offset += 1; }, 0},
        {"a record naming bytes past the end", [](const std::string&, Ref& r, Id&) { r.length += 1; }, 0},
        {"a record naming the header", [](const std::string&, Ref& r, Id&) { r.offset = 0; }, 0},
        {"a second link",
         [&](const std::string& f, Ref&, Id&) { ASSERT_EQ(::link(f.c_str(), (dir / "link").c_str()), 0); },
         kUntrustedJournal},
        {"open to the group", [](const std::string& f, Ref&, Id&) { ASSERT_EQ(::chmod(f.c_str(), 0640), 0); },
         kUntrustedJournal},
        {"a symbolic link",
         [&](const std::string& f, Ref&, Id&) {
             ASSERT_EQ(::rename(f.c_str(), (dir / "real").c_str()), 0);
             ASSERT_EQ(::symlink((dir / "real").c_str(), f.c_str()), 0);
         },
         kUntrustedJournal},
        {"another user's", [](const std::string& f, Ref&, Id&) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); },
         kUntrustedJournal},
        {"gone", [](const std::string& f, Ref&, Id&) { ASSERT_EQ(::unlink(f.c_str()), 0); }, kBeforeImageLost},
    };
    for (const std::size_t length : {std::size_t{300}, std::size_t{700 * KiB}}) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(damage.name) + ", " + std::to_string(length) + " bytes");
            if (::geteuid() != 0 && std::string(damage.name) == "another user's") continue;  // needs root's chown
            for (const std::string& name : test::namesIn(folder)) ::unlink((folder + "/" + name).c_str());
            for (const char* name : {"link", "real"}) ::unlink((dir / name).c_str());
            BeforeImageRef ref;
            std::string batchName;
            {
                auto batch = history.begin(BatchKind::Insertion);
                ASSERT_EQ(batch->keepBeforeImage(patterned(length), ref), 0);
                batchName = history.list().batches.at(0).name;
            }
            BatchContent content;
            std::string notice;
            BatchUndoFile file;
            ASSERT_EQ(file.open(folder, batchName, content, notice), 0);
            std::uint64_t id = content.batchId;
            damage.apply(folder + "/" + beforeImageName(batchName), ref, id);

            BeforeImageReader reader;
            const int opened = reader.open(folder, batchName, id);
            EXPECT_EQ(opened, damage.opened);
            std::string out;
            EXPECT_EQ(readBack(reader, ref, out), kBeforeImageLost);
            EXPECT_EQ(out.size(), 0u);
        }
    }
}

// Under the cap the oldest batches' images go first (those of a batch that is gone before any),
// never the images of a batch still recording; an image that cannot fit even so is not kept.
TEST_F(BeforeImageFolder, TheOldestBatchesImagesGoFirstUnderTheCap) {
    setCap("1MiB");
    const std::string piece = patterned(300 * KiB);
    const auto batchWithImage = [&] {
        auto batch = history.begin(BatchKind::Insertion);
        BeforeImageRef ref;
        EXPECT_EQ(batch->keepBeforeImage(piece, ref), 0);
        return batch;
    };
    batchWithImage();
    batchWithImage();
    // An image whose batch file is gone.
    writeFile(folder + "/before-00000000000000000001-1-000000.qb", piece);
    ASSERT_EQ(::chmod((folder + "/before-00000000000000000001-1-000000.qb").c_str(), 0600), 0);
    const std::vector<std::string> two = imageFiles();
    ASSERT_EQ(two.size(), 3u);

    auto running = batchWithImage();  // the orphan went; the two older batches' images fit
    std::vector<std::string> now = imageFiles();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], two[1]);
    EXPECT_EQ(now[1], two[2]);

    auto newest = batchWithImage();  // the oldest batch's image goes
    now = imageFiles();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], two[2]);

    BeforeImageRef ref;
    EXPECT_EQ(newest->keepBeforeImage(patterned(900 * KiB), ref), kBeforeImageFull);  // alone past the cap
    // The one left of the older batches goes; the running one stays, so this one does not fit.
    EXPECT_EQ(newest->keepBeforeImage(patterned(450 * KiB), ref), kBeforeImageFull);
    EXPECT_EQ(imageFiles().size(), 2u);
    EXPECT_LE(history.list().beforeImageBytes, MiB);
    running.reset();
    EXPECT_EQ(newest->keepBeforeImage(patterned(450 * KiB), ref), 0);
    EXPECT_EQ(imageFiles().size(), 1u);
    EXPECT_LE(history.list().beforeImageBytes, MiB);
}

// The batch that drops the oldest batch file drops its images with it.
TEST_F(BeforeImageFolder, ABatchDroppedFromTheHistoryTakesItsImagesAlong) {
    for (std::size_t i = 0; i <= kHistoryBatches; ++i) {
        auto batch = history.begin(BatchKind::Insertion);
        BeforeImageRef ref;
        ASSERT_EQ(batch->keepBeforeImage("x", ref), 0);
    }
    EXPECT_EQ(imageFiles().size(), kHistoryBatches);
    for (const BatchSummary& b : history.list().batches)
        EXPECT_TRUE(test::exists(folder + "/" + beforeImageName(b.name))) << b.name;
}

// The cap is read from the state folder, where every process that keeps images looks; a setting
// that cannot be used is named and the default holds.
TEST_F(BeforeImageFolder, TheCapIsTheStateFoldersSettingOrTheDefault) {
    struct Setting {
        const char* name;
        std::function<void()> make;
        std::uint64_t cap;
        const char* notice;  // held by the notice; empty: none
    };
    const std::string file = folder + "/" + kBeforeImageCapName;
    const Setting settings[] = {
        {"none", [] {}, 2 * GiB, ""},
        {"a size", [&] { setCap("500 MiB\n"); }, 500 * MiB, ""},
        {"nothing kept", [&] { setCap("0"); }, 0, ""},
        {"readable by others", [&] { setCap("1G"), (void)::chmod(file.c_str(), 0644); }, GiB, ""},
        {"not a size", [&] { setCap("lots"); }, 2 * GiB, "撤销备份上限无法识别"},
        {"too long", [&] { setCap(std::string(100, '1')); }, 2 * GiB, "撤销备份上限无法识别"},
        {"writable by others", [&] { setCap("1G"), (void)::chmod(file.c_str(), 0622); }, 2 * GiB, "不归当前用户独有"},
        {"a symbolic link", [&] { setCap("1G"), (void)::rename(file.c_str(), (dir / "cap").c_str()),
                                  (void)::symlink((dir / "cap").c_str(), file.c_str()); },
         2 * GiB, "不归当前用户独有"},
        {"a folder", [&] { ASSERT_EQ(::mkdir(file.c_str(), 0700), 0); }, 2 * GiB, "不归当前用户独有"},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        ::unlink(file.c_str());
        ::rmdir(file.c_str());
        setting.make();
        const HistoryListing listing = history.list();
        EXPECT_EQ(listing.cap.bytes, setting.cap);
        EXPECT_EQ(history.beforeImageCap().bytes, setting.cap);
        if (*setting.notice == '\0') {
            EXPECT_THAT(listing.notices, IsEmpty());
        } else {
            EXPECT_THAT(listing.notices, ElementsAre(HasSubstr(setting.notice)));
            EXPECT_THAT(listing.notices[0], HasSubstr(file));
            EXPECT_THAT(listing.notices[0], HasSubstr("按 2 GiB"));
        }
    }
}

// ---- A kind that needs before-images, as a test row: a file removed, brought back from its image.

void writeRemoved(RecordWriter& out, const HistoryEntry& e) {
    out.text(e.path);
    out.image(e.image);
}

void readRemoved(RecordReader& in, HistoryEntry& e) {
    e.path = in.path(true);
    e.image = in.image();
}

UndoOutcome undoRemoved(UndoContext& context, const BatchContent&, const HistoryEntry& e, bool dryRun) {
    UndoOutcome outcome{e.type, e.path, e.path, 0, false};
    FileStatus status;
    if (context.files().linkStatus(e.path, status) == 0) {
        outcome.error = kOldPlaceTaken;
        return outcome;
    }
    BeforeImageReader* images = nullptr;
    if ((outcome.error = context.beforeImages(images)) != 0 || dryRun) return outcome;
    std::string bytes;
    outcome.error = images->read(e.image, [&bytes](std::string_view piece) {
        bytes.append(piece);
        return 0;
    });
    // Only a whole, checked image makes a file.
    if (outcome.error == 0) writeFile(e.path, bytes);
    return outcome;
}

constexpr auto kRemovedType = static_cast<EntryType>(200);
constexpr auto kRemoveKind = static_cast<BatchKind>(200);
constexpr EntryRow kRemoved{kRemovedType, writeRemoved, readRemoved, undoRemoved, "已恢复"};
constexpr const EntryRow* kRemoveFiles[] = {&kRemoved};

// The program's kinds and the test's.
class WithTestKind {
public:
    const BatchKinds& kinds() const { return kinds_; }

private:
    static std::vector<BatchKindRow> rows() {
        std::vector<BatchKindRow> rows(batchKinds().rows().begin(), batchKinds().rows().end());
        rows.push_back({kRemoveKind, "删除（测试）", kRemoveFiles});
        return rows;
    }
    const std::vector<BatchKindRow> rows_ = rows();
    const BatchKinds kinds_{rows_};
};

// A test kind keeps each file's bytes as a before-image and removes it; its undo brings each back
// exactly, but never from an image that was damaged, and never over a file that took the name.
TEST_F(BeforeImageFolder, ATestKindTakesItsFilesBackFromTheirImages) {
    const WithTestKind table;
    History tested{folder, table.kinds()};
    FileList list;
    test::RecordingFeedback feedback;
    PosixFileSystem files;
    test::RecordingDesktop desktop;
    RunTracker tracker;
    UndoLast undo{list, feedback, files, desktop, tracker, tested};
    std::vector<std::string> told;
    undo.onEntry = [&](const UndoOutcome& o) { told.push_back(o.path + "\t" + undoneText(o, table.kinds())); };

    const std::string a = dir / "a.txt", b = dir / "b.bin", c = dir / "c.txt";
    const auto removeAll = [&] {
        auto batch = tested.begin(kRemoveKind);
        for (const std::string& path : {a, b, c}) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            HistoryEntry e;
            e.type = kRemovedType;
            e.path = path;
            ASSERT_EQ(batch->keepBeforeImage(fd, 0, static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END)), e.image), 0);
            ::close(fd);
            ASSERT_EQ(::unlink(path.c_str()), 0);
            batch->add(e);
        }
    };
    const std::string bytesA = "月亮代表我的心\r\n", bytesB = patterned(300 * KiB, 3);
    writeFile(a, bytesA);
    writeFile(b, bytesB);
    writeFile(c, "");
    removeAll();
    ASSERT_EQ(tested.list().batches.at(0).kind, kRemoveKind);
    EXPECT_EQ(undoTip(tested.list().batches[0], table.kinds()), "撤销：删除（测试）（3个文件）");
    writeFile(c, "took the name");
    undo.run();
    EXPECT_EQ(readFile(a), bytesA);
    EXPECT_EQ(readFile(b), bytesB);
    EXPECT_EQ(readFile(c), "took the name");
    EXPECT_THAT(told, ElementsAre(c + "\t已恢复", b + "\t已恢复", a + "\t已恢复"));
    EXPECT_EQ(feedback.lastStatus(), "撤销完成！1个文件失败！");

    // b's image changed in its last byte, a's file gone: a comes back, b is named and not made.
    writeFile(c, "");
    removeAll();
    const std::string image = folder + "/" + beforeImageName(tested.list().batches.at(0).name);
    const int fd = ::open(image.c_str(), O_RDWR);
    ASSERT_EQ(::pwrite(fd, "?", 1, 24 + static_cast<off_t>(bytesA.size() + bytesB.size()) - 1), 1);
    ::close(fd);
    told.clear();
    undo.run();
    EXPECT_EQ(readFile(a), bytesA);
    EXPECT_FALSE(test::exists(b));
    EXPECT_EQ(readFile(c), "");
    ASSERT_EQ(feedback.handedOver.failures.size(), 1u);
    EXPECT_EQ(feedback.handedOver.failures[0].path, b);
    EXPECT_EQ(feedback.handedOver.failures[0].error, kBeforeImageLost);

    // The images gone (dropped for the cap): nothing comes back, each file is named.
    writeFile(b, bytesB);
    removeAll();
    ASSERT_EQ(::unlink((folder + "/" + beforeImageName(tested.list().batches.at(0).name)).c_str()), 0);
    undo.run();
    for (const std::string& path : {a, b, c}) EXPECT_FALSE(test::exists(path)) << path;
    EXPECT_EQ(feedback.lastStatus(), "撤销完成！3个文件失败！");

    // The program's own table does not know the kind: its batch is ignored, never acted on.
    History plain{folder};
    const HistoryListing listing = plain.list();
    EXPECT_THAT(listing.notices, ::testing::Each(HasSubstr("撤销记录不完整或被改动过，已忽略")));
    EXPECT_EQ(listing.notices.size(), 3u);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A write of the history or of an image that fails (a full disk) at any point: the keep that
// met it says so, and every file the batch recorded names an image that reads back exactly.
TEST_F(BeforeImageFolder, AFailedWriteNeverLeavesARecordOfAnImageThatIsNotWhole) {
    const WithTestKind table;
    const std::string bytes[] = {"ten bytes!", patterned(300 * KiB, 1), "", "five!"};
    const auto run = [&](fileio::IoHooks& hooks, std::vector<int>& kept) {
        History h{folder, table.kinds()};
        h.hooks = &hooks;
        auto batch = h.begin(kRemoveKind);
        for (int i = 0; i < 4; ++i) {
            HistoryEntry e;
            e.type = kRemovedType;
            e.path = "/f" + std::to_string(i);
            const int err = batch->keepBeforeImage(bytes[i], e.image);
            if (err != 0) {
                EXPECT_EQ(err, ENOSPC);
                continue;
            }
            kept.push_back(i);
            batch->add(e);
        }
    };
    fileio::IoHooks counting;
    std::vector<int> all;
    run(counting, all);
    ASSERT_EQ(all.size(), 4u);
    for (int failAt = 0; failAt < counting.writes; ++failAt) {
        SCOPED_TRACE("write " + std::to_string(failAt) + " of " + std::to_string(counting.writes));
        for (const std::string& name : test::namesIn(folder)) ::unlink((folder + "/" + name).c_str());
        fileio::IoHooks hooks;
        hooks.failAt = failAt;
        hooks.failErrno = ENOSPC;
        std::vector<int> kept;
        run(hooks, kept);
        History h{folder, table.kinds()};
        const HistoryListing listing = h.list();
        EXPECT_THAT(listing.notices, IsEmpty());
        if (listing.batches.empty()) continue;
        BatchContent content;
        std::string notice;
        BatchUndoFile file;
        ASSERT_EQ(file.open(folder, listing.batches[0].name, content, notice, table.kinds()), 0) << notice;
        BeforeImageReader reader;
        if (content.entries.empty()) continue;
        ASSERT_EQ(reader.open(folder, listing.batches[0].name, content.batchId), 0);
        for (const HistoryEntry& e : content.entries) {
            const int i = e.path.back() - '0';
            EXPECT_NE(std::find(kept.begin(), kept.end(), i), kept.end()) << e.path;
            std::string out;
            EXPECT_EQ(readBack(reader, e.image, out), 0) << e.path;
            EXPECT_EQ(out, bytes[i]) << e.path;
        }
    }
}

}  // namespace
}  // namespace quorvel
