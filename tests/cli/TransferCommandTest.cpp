#include "BuildPaths.h"
#include "CliProcess.h"
#include "FolderContents.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using quorvel::test::CliProcess;
using quorvel::test::CliResult;
using quorvel::test::exists;
using quorvel::test::folderContents;
using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;

// The CLI run in dir, its state folder and its home trash there.
class CliTransfer : public ::testing::Test {
public:
    CliTransfer() {
        ::setenv("QUORVEL_STATE_DIR", (dir / ".state").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / ".data").c_str(), 1);
        EXPECT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
        writeFile(dir / "a", "a");
        writeFile(dir / "b\tc", "b");
    }
    CliResult cli(std::vector<std::string> words) {
        words.insert(words.begin(), quorvel::test::built::cli);
        return CliProcess(dir, std::move(words)).wait();
    }
    // The files of the folder itself, "name=content " each, in name order.
    std::string files(const std::string& folder) const {
        std::string shown;
        for (const auto& [name, content] : folderContents(dir / folder))
            if (!name.starts_with(".") && name.find('/') == std::string::npos && content != "<folder>")
                shown += name + "=" + content + " ";
        return shown;
    }

    TempDir dir;
};

// Each command changes the files as the window's does, says so file by file, is one batch of
// the history, and undo takes it back.
TEST_F(CliTransfer, CopyMoveAndDeleteAreUndone) {
    const std::string when = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\t";
    struct Case {
        std::vector<std::string> words;
        std::string out;
        std::string here, there;  // the files of dir and of out afterwards
        std::string history;      // the batch's line
        std::string undone;       // undo's lines, "{}" for dir
    };
    const Case cases[] = {
        {{"copy", "--to", "out", "a", "b\tc"},
         "a\tout/a\nb\\tc\tout/b\\tc\n已将选中文件复制到指定位置。\n", "a=a b\tc=b ", "a=a b\tc=b ",
         "复制文件\t2个文件\t未撤销", "{}/out/b\\tc\t已移到回收站\n{}/out/a\t已移到回收站\n撤销完成！\n"},
        {{"move", "--to=out/", "--", "a", "b\tc"},
         "a\tout/a\nb\\tc\tout/b\\tc\n已将选中文件移动到指定位置。\n", "", "a=a b\tc=b ", "移动文件\t2个文件\t未撤销",
         "{}/out/b\\tc\t{}/b\\tc\n{}/out/a\t{}/a\n撤销完成！\n"},
        {{"delete", "a", "b\tc"}, "a\t已放入回收站\nb\\tc\t已放入回收站\n已成功将选中文件删除。\n", "", "",
         "删除文件\t2个文件\t未撤销", "{}/a\t已从回收站放回\n{}/b\\tc\t已从回收站放回\n撤销完成！\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        const CliResult r = cli(c.words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(files("."), c.here);
        EXPECT_EQ(files("out"), c.there);
        const CliResult history = cli({"history"});
        EXPECT_THAT(history.out, MatchesRegex(when + c.history + "\n(.|\n)*"));

        const CliResult undo = cli({"undo"});
        EXPECT_EQ(undo.status, 0) << undo.err;
        std::string undone = c.undone;
        for (std::size_t at; (at = undone.find("{}")) != std::string::npos;) undone.replace(at, 2, dir.path());
        EXPECT_EQ(undo.out, undone);
        EXPECT_EQ(files("."), "a=a b\tc=b ");
        EXPECT_EQ(files("out"), "");
    }
}

// No file is ever replaced: a name taken in the folder fails that file (exit 1), the others
// are done, and the undo takes back only those. A dry run says the same and changes nothing.
TEST_F(CliTransfer, ATakenNameFailsThatFileAndIsNeverReplaced) {
    writeFile(dir / "out/a", "old");
    for (const char* command : {"copy", "move"}) {
        SCOPED_TRACE(command);
        const CliResult dry = cli({command, "--dry-run", "--to", "out", "a", "b\tc", "gone"});
        EXPECT_EQ(dry.status, 1);
        EXPECT_EQ(dry.out, "b\\tc\tout/b\\tc\n");
        EXPECT_EQ(dry.err, "a: 目标文件已存在\ngone: 文件不存在\n");
        EXPECT_EQ(files("out"), "a=old ");

        const CliResult r = cli({command, "--to", "out", "a", "b\tc", "gone"});
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.out, ::testing::StartsWith("b\\tc\tout/b\\tc\n"));
        EXPECT_THAT(r.out, HasSubstr("2个文件失败！\n"));
        EXPECT_EQ(r.err, "a: 目标文件已存在\ngone: 文件不存在\n");
        EXPECT_EQ(files("out"), "a=old b\tc=b ");
        EXPECT_EQ(cli({"undo"}).status, 0);
        EXPECT_EQ(files("out"), "a=old ");
        EXPECT_EQ(files("."), "a=a b\tc=b ");
    }
    // A folder that cannot take files is named once; nothing is looked at (exit 2).
    const CliResult missing = cli({"copy", "--to", "nowhere", "a"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "quorvel-cli copy: nowhere: 文件夹不存在\n");
    // The trash never takes a folder.
    const CliResult folder = cli({"delete", "out"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_THAT(folder.err, ::testing::StartsWith("out: "));
    EXPECT_TRUE(exists(dir / "out/a"));
}

// On a volume whose trash cannot be used, a delete fails the file with the reason (exit 1) and
// keeps it, unless --permanent. Needs a small file system of its own; skipped where the test
// may not mount one.
TEST_F(CliTransfer, NoUsableTrashFailsTheFileUnlessPermanent) {
    const std::string volume = dir / "volume";
    ASSERT_EQ(::mkdir(volume.c_str(), 0755), 0);
    const int status = quorvel::test::exitStatusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("quorvel-test", volume.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        // The volume's trash folder is taken by a file: no trash there. The home trash lies on
        // another volume.
        writeFile(volume + "/.Trash-" + std::to_string(::geteuid()), "");
        writeFile(volume + "/f", "f");
        const CliResult dry = cli({"delete", "--dry-run", "volume/f"});
        const CliResult refused = cli({"delete", "volume/f"});
        if (dry.status != 1 || dry.err != "volume/f: 没有可用的回收站，未删除\n") return 1;
        if (refused.status != 1 || refused.err != "volume/f: 没有可用的回收站，未删除\n") return 2;
        if (!exists(volume + "/f")) return 3;
        const CliResult dryPermanent = cli({"delete", "--dry-run", "--permanent", "volume/f"});
        if (dryPermanent.status != 0 || dryPermanent.out != "volume/f\t已永久删除\n") return 4;
        const CliResult permanent = cli({"delete", "--permanent", "volume/f"});
        if (permanent.status != 0 || permanent.out != "volume/f\t已永久删除\n已成功将选中文件删除。\n") return 5;
        return exists(volume + "/f") ? 6 : 0;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(status, 0);
}

// One call is one batch, however many files its list holds: one history entry, and one undo
// takes every file back.
TEST_F(CliTransfer, OneCallIsOneBatchWhateverItsSize) {
    std::string list;
    for (int i = 0; i < 1500; ++i) {
        const std::string name = "many/" + std::to_string(i) + "\n.txt";
        if (i == 0) ASSERT_EQ(::mkdir((dir / "many").c_str(), 0755), 0);
        writeFile(dir / name, "x");
        list += name + '\0';
    }
    writeFile(dir / ".list", list);
    const CliResult r = CliProcess(dir, {quorvel::test::built::cli, "insert", "--text", "T", "--files-from", "-", "-0"},
                                   dir / ".list")
                            .wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "many/1499\n.txt"), "Tx");
    const CliResult history = cli({"history"});
    EXPECT_THAT(history.out, MatchesRegex("[^\n]*\t加入内容\t1,500个文件\t未撤销\n[^\n]*\n"));
    EXPECT_EQ(cli({"undo"}).status, 0);
    EXPECT_EQ(readFile(dir / "many/0\n.txt"), "x");
    EXPECT_EQ(readFile(dir / "many/1499\n.txt"), "x");
}

}  // namespace
