#include "BuildPaths.h"
#include "CliProcess.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using quorvel::test::CliProcess;
using quorvel::test::CliResult;
using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;

// The CLI run in dir with its state folder there: each test has a history of its own.
class CliUndo : public ::testing::Test {
public:
    CliUndo() {
        ::setenv("QUORVEL_STATE_DIR", (dir / ".state").c_str(), 1);
        EXPECT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
        writeFile(dir / "a", "a\n");
        writeFile(dir / "b", "b\n");
        writeFile(dir / "c.mp3", "c\n");
    }
    CliResult cli(std::vector<std::string> words) {
        words.insert(words.begin(), quorvel::test::built::cli);
        return CliProcess(dir, std::move(words)).wait();
    }
    // Text with every "{}" replaced by the temp dir's path.
    std::string in(std::string text) const {
        for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, dir.path());
        return text;
    }

    TempDir dir;
};

// Steps in order, each checked by its exit status, its whole stdout (times as a pattern) and
// what its stderr must hold; after each, the files.
TEST_F(CliUndo, HistoryAndUndoTakeBackTheNewestBatchFileByFile) {
    struct Step {
        std::vector<std::string> words;
        int status;
        std::string out;  // a regular expression once "{}" is the temp dir
        std::string err;  // held by stderr
        std::string a, b, mp3Place;  // the files afterwards: a, b and where c.mp3 lies
        std::string changeB = {};     // written into b before the step
    };
    const std::string when = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}";
    // The last line: what the before-images take, under their cap.
    const std::string images = "撤销备份：已用 0 B，上限 2 GiB\n";
    const Step steps[] = {
        {{"history"}, 0, images, "", "a\n", "b\n", "c.mp3"},
        {{"undo"}, 1, "", "没有可以撤销的操作。", "a\n", "b\n", "c.mp3"},
        {{"insert", "--text", "T", "a", "b"}, 0, "加入完成！\n", "", "Ta\n", "Tb\n", "c.mp3"},
        {{"rename", "--to", "out", "c.mp3"}, 0, "c.mp3\tout/无标题0-无歌手0.mp3\n.*", "", "Ta\n", "Tb\n",
         "out/无标题0-无歌手0.mp3"},
        {{"history"}, 0, when + "\tMP3更名\t1个文件\t未撤销\n" + when + "\t加入内容\t2个文件\t未撤销\n" + images, "",
         "Ta\n", "Tb\n", "out/无标题0-无歌手0.mp3"},
        {{"undo", "--dry-run"}, 0, "{}/out/无标题0-无歌手0.mp3\t{}/c.mp3\n撤销完成！\n", "", "Ta\n", "Tb\n",
         "out/无标题0-无歌手0.mp3"},
        {{"undo"}, 0, "{}/out/无标题0-无歌手0.mp3\t{}/c.mp3\n撤销完成！\n", "", "Ta\n", "Tb\n", "c.mp3"},
        {{"history"}, 0, when + "\tMP3更名\t1个文件\t已撤销\n" + when + "\t加入内容\t2个文件\t未撤销\n" + images, "",
         "Ta\n", "Tb\n", "c.mp3"},
        // b changed since: left as it is and named; the run fails.
        {{"undo"}, 1, "{}/a\t已去掉加入的内容\n撤销完成！1个文件失败！\n", "{}/b: 文件在操作之后被改动过，未撤销", "a\n",
         "Tb\nedited", "c.mp3", "Tb\nedited"},
        {{"undo"}, 1, "", "没有可以撤销的操作。", "a\n", "Tb\nedited", "c.mp3"},
        {{"history", "x"}, 2, "", "usage: quorvel-cli", "a\n", "Tb\nedited", "c.mp3"},
        {{"undo", "--bogus"}, 2, "", "usage: quorvel-cli", "a\n", "Tb\nedited", "c.mp3"},
        {{"undo", "--dry-run", "--dry-run"}, 2, "", "usage: quorvel-cli", "a\n", "Tb\nedited", "c.mp3"},
    };
    for (const Step& step : steps) {
        std::string joined;
        for (const std::string& w : step.words) joined += w + " ";
        SCOPED_TRACE(joined);
        if (!step.changeB.empty()) writeFile(dir / "b", step.changeB);
        const CliResult r = cli(step.words);
        EXPECT_EQ(r.status, step.status) << r.err;
        EXPECT_THAT(r.out, MatchesRegex(in(step.out))) << r.out;
        EXPECT_THAT(r.err, HasSubstr(in(step.err)));
        EXPECT_EQ(readFile(dir / "a"), step.a);
        EXPECT_EQ(readFile(dir / "b"), step.b);
        EXPECT_EQ(readFile(dir / step.mp3Place), "c\n");
    }
}

// One batch writes the text in each file's own encoding and line breaks: undo takes each
// file's own bytes back out, whichever form it got.
TEST_F(CliUndo, EachFileLosesTheFormOfTheTextItGot) {
    struct File {
        const char* name;
        std::string before;
    };
    const File files[] = {
        {"gbk.lrc", "[ti:\xd4\xc2\xc1\xc1]\r\n"},    // 月亮 in GBK, CRLF
        {"utf8.txt", "[ti:\xe6\x9c\x88]\n"},          // UTF-8, LF
        {"mac.txt", "old\rline\r"},                      // CR breaks
        {"utf16.txt", std::string("\xff\xfe" "a\0\r\0\n\0", 8)},
    };
    std::vector<std::string> words = {"insert", "--text", "[by:\xe6\x95\xb4\xe7\x90\x86]\n"};
    for (const File& f : files) {
        writeFile(dir / f.name, f.before);
        words.push_back(f.name);
    }
    const CliResult inserted = cli(words);
    ASSERT_EQ(inserted.status, 0) << inserted.err;
    for (const File& f : files) ASSERT_NE(readFile(dir / f.name), f.before) << f.name;
    const CliResult undone = cli({"undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    for (const File& f : files) EXPECT_EQ(readFile(dir / f.name), f.before) << f.name;
}

// A state folder open to others: a command that only records runs unrecorded and says so
// once; undo reads nothing from it.
TEST_F(CliUndo, AnUnsafeStateFolderIsSaidOnceAndNeverRead) {
    ASSERT_EQ(::mkdir((dir / ".state").c_str(), 0770), 0);
    ASSERT_EQ(::chmod((dir / ".state").c_str(), 0770), 0);
    const CliResult renamed = cli({"rename", "--to", "out", "c.mp3"});
    EXPECT_EQ(renamed.status, 0);
    EXPECT_EQ(readFile(dir / "out/无标题0-无歌手0.mp3"), "c\n");
    const std::string said = "无法记录撤销信息：状态文件夹不归当前用户独有";
    EXPECT_THAT(renamed.err, HasSubstr(said));
    EXPECT_EQ(renamed.err.find(said), renamed.err.rfind(said));
    const CliResult undone = cli({"undo"});
    EXPECT_EQ(undone.status, 1);
    EXPECT_THAT(undone.err, HasSubstr("无法读取撤销记录"));
    EXPECT_EQ(readFile(dir / "out/无标题0-无歌手0.mp3"), "c\n");
}

}  // namespace
