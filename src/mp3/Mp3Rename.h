#pragma once

#include "BatchHistory.h"
#include "FeedbackPort.h"
#include "FileList.h"
#include "FileSystem.h"
#include "RunTracker.h"
#include "TagReaders.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quorvel {

// ---- The plan: from a file's tags to the path it goes to ----

// text without the blanks around it: ASCII white space, NUL padding, no-break and
// ideographic spaces.
std::string trimBlanks(std::string_view text);

// True when name holds "\", "/", ":", "*", "?", '"', "<", ">", "|" or a control character.
// Judged per UTF-8 character, so no byte inside a multi-byte character ever counts.
bool hasForbiddenCharacter(std::string_view name);

// The folder followed by exactly one "/": "/music" and "/music/" both give "/music/", the
// root gives "/".
std::string folderPrefix(std::string_view folder);

// 0 when a file may be put into or taken out of folder; else ENOENT, ENOTDIR, EACCES...
[[nodiscard]] int folderWritable(FileSystem& files, const std::string& folder);

// Names the files of one run: title "-" artist ".mp3" in the chosen folder. A blank title or
// artist takes "无标题" or "无歌手" and the next number of its own counter.
class RenamePlan {
public:
    RenamePlan(std::string_view folder, long nameLimit) : prefix_(folderPrefix(folder)), nameLimit_(nameLimit) {}

    struct Step {
        std::string target;
        int error = 0;  // kForbiddenName or ENAMETOOLONG: the file must not be moved
    };
    Step next(const TagInfo& tag);

private:
    std::string prefix_;
    long nameLimit_;
    int untitled_ = 0;
    int noArtist_ = 0;
};

// ---- The doing: where tags are read and files moved ----

class RenameFiles {
public:
    virtual ~RenameFiles() = default;
    // What the tag readers find at path. error: set when the file is there but cannot be read,
    // which leaves it unnamed.
    virtual TagInfo readTags(const std::string& path, int& error) = 0;
    [[nodiscard]] virtual int move(const std::string& from, const std::string& to) = 0;
    // Both paths name the very same file (not merely equal content).
    virtual bool sameFile(const std::string& a, const std::string& b) = 0;
    // 0, or why the file must stay where it is for now (FileSystem::heldBack).
    [[nodiscard]] virtual int heldBack(const std::string& path) {
        (void)path;
        return 0;
    }
};

// The real files; moves never replace a file. Tag texts are read in the given legacy code page.
class LiveRenameFiles : public RenameFiles {
public:
    // record: where every move made is recorded for an undo (the one place all of them pass).
    explicit LiveRenameFiles(FileSystem& files, charset::LegacyCodePage page = charset::kDefaultLegacyCodePage,
                             BatchRecord* record = nullptr)
        : files_(files), page_(page), record_(record) {}
    TagInfo readTags(const std::string& path, int& error) override;
    [[nodiscard]] int move(const std::string& from, const std::string& to) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    [[nodiscard]] int heldBack(const std::string& path) override { return files_.heldBack(path); }

private:
    FileSystem& files_;
    charset::LegacyCodePage page_;
    BatchRecord* record_;
};

// Moves nothing: keeps the moves of the run so far in memory and answers as the files would
// after them, so a dry run foresees what a real run meets (an existing target, two files
// aiming at one name, a file already moved away, a folder that cannot be written).
class DryRunFiles : public RenameFiles {
public:
    // real: where tags are read; files: where the dry run looks at what is there.
    DryRunFiles(RenameFiles& real, FileSystem& files) : real_(real), files_(files) {}
    TagInfo readTags(const std::string& path, int& error) override;
    [[nodiscard]] int move(const std::string& from, const std::string& to) override;
    bool sameFile(const std::string& a, const std::string& b) override;

private:
    // The real path that holds what path would hold; none when it would be moved away.
    std::optional<std::string> holder(const std::string& path) const;
    bool taken(const std::string& path) const;
    struct Folder {
        int error = 0;  // why no file may go in or out
        unsigned long long device = 0;
    };
    const Folder& folderInfo(const std::string& path);

    RenameFiles& real_;
    FileSystem& files_;
    std::unordered_map<std::string, std::string> arrived_;  // planned target -> real path
    std::unordered_set<std::string> left_;                  // paths moved away
    std::unordered_set<std::string> copied_;                // planned targets reached from another volume
    std::unordered_map<std::string, Folder> folders_;
};

struct RenameOutcome {
    std::string source;
    std::string target;  // empty when the file could not be read
    int error = 0;
    bool inPlace = false;  // already at its target: a success, left alone

    bool operator==(const RenameOutcome&) const = default;
};

// One file from its tags to its new place.
RenameOutcome renameOne(RenamePlan& plan, RenameFiles& files, const std::string& source);

// "更名结束！" + ok + "个文件成功，" + failed + "个文件失败！"
std::string renameClosingText(int succeeded, int failed);

class BatchRun;

// "MP3更名": moves every ticked file into a folder under the name its tags give; the entry
// follows its file. Takes no user command while it runs (the window only paints); a close
// request lets it finish, and the program ends after it.
class RenameMp3Files {
public:
    RenameMp3Files(FileList& list, FeedbackPort& feedback, FileSystem& files, RunTracker& tracker)
        : list_(list), feedback_(feedback), files_(files), tracker_(tracker) {}

    // The menu item: asks for the folder (the counter already showing), then runs.
    void chooseFolderAndRun();
    // Into the folder given (the terminal's --to).
    void run(const std::string& folder);

    // A dry run reads and judges every file as a real run would, but moves nothing and leaves
    // the list alone.
    void setDryRun(bool dryRun) { dryRun_ = dryRun; }
    // Told of every ticked entry once it is done.
    std::function<void(const RenameOutcome&)> onEntry;
    // The code page of the user's older tags, asked once per run before the first file is
    // read; GB18030 when not set.
    std::function<charset::LegacyCodePage()> legacyCodePage;

    // Where the moves of a real run are recorded for an undo; none by default.
    void recordInto(BatchHistory* history) { history_ = history; }

    int lastSucceeded() const { return succeeded_; }
    int lastFailed() const { return failed_; }

private:
    // The number of ticked entries; when there is none, says so.
    int tickedOrSay();
    void announce(BatchRun& run, int ticked);
    void moveAll(BatchRun& run, const std::string& folder);

    FileList& list_;
    FeedbackPort& feedback_;
    FileSystem& files_;
    RunTracker& tracker_;
    BatchHistory* history_ = nullptr;
    bool dryRun_ = false;
    int succeeded_ = 0;
    int failed_ = 0;
};

}  // namespace quorvel
