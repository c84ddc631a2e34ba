#pragma once

#include "FeedbackPort.h"
#include "FileList.h"
#include "FileSystem.h"
#include "History.h"
#include "RenamePreview.h"
#include "RunTracker.h"
#include "TagReaders.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvel {

// ---- The plan: from a file's tags to the path it goes to ----

// text without the blanks around it: ASCII white space, NUL padding, no-break and
// ideographic spaces.
std::string trimBlanks(std::string_view text);

// True when name holds "\", "/", ":", "*", "?", '"', "<", ">", "|" or a control character.
// Judged per UTF-8 character, so no byte inside a multi-byte character ever counts.
bool hasForbiddenCharacter(std::string_view name);

// text with each character hasForbiddenCharacter finds replaced: "\", "/", ":", "*", "?", '"',
// "<", ">" and "|" by its full-width look-alike ("＼", "／", "："...), a control character
// by nothing.
std::string replaceForbiddenCharacters(std::string_view text);

// The folder followed by exactly one "/": "/music" and "/music/" both give "/music/", the
// root gives "/".
std::string folderPrefix(std::string_view folder);

// 0 when a file may be put into or taken out of folder; else ENOENT, ENOTDIR, EACCES...
[[nodiscard]] int folderWritable(FileSystem& files, const std::string& folder);

// Names the files of one run: title "-" artist ".mp3" in the chosen folder. A blank title or
// artist takes "无标题" or "无歌手" and the next number of its own counter. With
// replaceForbidden, characters file names may not hold are replaced in title and artist
// before that, so one left blank by it takes the counter too.
class RenamePlan {
public:
    RenamePlan(std::string_view folder, long nameLimit, bool replaceForbidden = false)
        : prefix_(folderPrefix(folder)), nameLimit_(nameLimit), replaceForbidden_(replaceForbidden) {}

    struct Step {
        std::string target;
        int error = 0;  // kForbiddenName or ENAMETOOLONG: the file must not be moved
    };
    Step next(const TagInfo& tag);

private:
    std::string prefix_;
    long nameLimit_;
    bool replaceForbidden_;
    int untitled_ = 0;
    int noArtist_ = 0;
};

// ---- Lyric files ----

// A name that ends in ".lrc", in any case.
bool isLyricName(std::string_view name);

// The lyric files beside the songs of one run, as their folders held them before anything
// moved: for a song "a.mp3", each regular file "a" + ".lrc" in any case. A lyric file has
// none of its own, and each goes with the first song that takes it.
class LyricFiles {
public:
    explicit LyricFiles(FileSystem& files) : files_(files) {}
    // Looks into the song's folder, once per folder; a folder that cannot be listed has none.
    void look(const std::string& song);
    // The lyric files beside song (looked at before) that no song took yet, in byte order of
    // their names; they are taken now.
    std::vector<std::string> take(const std::string& song);
    // Every lyric file free again, for another plan of the same run.
    void giveBack() { taken_.clear(); }

private:
    FileSystem& files_;
    // folder as the paths spell it ("src/", or "" for none) -> base name -> lyric file names
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> folders_;
    std::unordered_set<std::string> taken_;
    std::string lastLooked_ = "\n";  // no folder part: each is empty or ends in "/"
    bool anyLyric_ = false;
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
                             HistoryBatch* record = nullptr)
        : files_(files), page_(page), record_(record) {}
    void recordInto(HistoryBatch* record) { record_ = record; }
    TagInfo readTags(const std::string& path, int& error) override;
    [[nodiscard]] int move(const std::string& from, const std::string& to) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    [[nodiscard]] int heldBack(const std::string& path) override { return files_.heldBack(path); }

private:
    FileSystem& files_;
    charset::LegacyCodePage page_;
    HistoryBatch* record_;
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

// Moves a file of the rename, a song or a lyric file: never replacing, and a file already at
// to (the same file) is in place. Every move a rename makes goes through here to files.move.
RenameOutcome moveOne(RenameFiles& files, const std::string& from, const std::string& to, bool lyric);

// One file from its tags to its new place.
RenameOutcome renameOne(RenamePlan& plan, RenameFiles& files, const std::string& source);

// The lyric files that go with a song once it is at its target, each to the song's new base
// name with its own extension as written; none when the song failed.
std::vector<RenameOutcome> followLyrics(LyricFiles& lyrics, RenameFiles& files, const RenameOutcome& song);

// "更名结束！" + ok + "个文件成功，" + failed + "个文件失败！"
std::string renameClosingText(int succeeded, int failed);

// A ticked entry's turn in a run: its song and the lyric files that went with it. A ticked
// lyric file whose song is ticked too has a turn of its own, with nothing in it: it goes
// with its song.
struct RenameStep {
    int index = -1;
    bool follower = false;
    RenameOutcome song;
    std::vector<RenameOutcome> lyrics;
};

class BatchLoop;
class BatchRun;
struct BatchSpec;

// "MP3更名": moves every ticked file into a folder under the name its tags give, each lyric
// file beside it along; the entries follow their files. Takes no user command while it runs
// (the window only paints); a close request lets it finish, and the program ends after it.
class RenameMp3Files {
public:
    RenameMp3Files(FileList& list, FeedbackPort& feedback, FileSystem& files, RunTracker& tracker)
        : list_(list), feedback_(feedback), files_(files), tracker_(tracker) {}

    // The menu item: asks for the folder, then, when previewFirst says so, shows the whole
    // plan for the user to run or cancel; then runs. Without a preview the counter shows
    // from the folder question on; with one, from the first move.
    void chooseFolderAndRun();
    // Into the folder given (the terminal's --to), under the choices set.
    void run(const std::string& folder);

    // A dry run reads and judges every file as a real run would, but moves nothing and leaves
    // the list alone.
    void setDryRun(bool dryRun) { dryRun_ = dryRun; }
    // The choices of a run, where a preview starts from.
    void setChoices(RenameChoices choices) { choices_ = choices; }
    const RenameChoices& choices() const { return choices_; }
    // The choices of each menu run, asked once at its start; those set when not given.
    std::function<RenameChoices()> choicesOfRun;
    // Told each time the user changes the choices in a preview.
    std::function<void(const RenameChoices&)> choicesChanged;
    // Told of every file once it is done: each ticked entry, each lyric file after its song.
    std::function<void(const RenameOutcome&)> onEntry;
    // The code page of the user's older tags, asked once per run before the first file is
    // read; GB18030 when not set.
    std::function<charset::LegacyCodePage()> legacyCodePage;
    // Whether the menu's run shows its plan first; asked once per run; no preview when not set.
    std::function<bool()> previewFirst;

    // Where the moves of a real run are recorded for an undo; none by default.
    void recordInto(History* history) { history_ = history; }

    int lastSucceeded() const { return succeeded_; }
    int lastFailed() const { return failed_; }

private:
    // Whether an entry is ticked; when none is, says so.
    bool tickedOrSay(BatchLoop& loop);
    BatchSpec spec() const;
    void moveAll(BatchLoop& loop, const std::string& folder, bool preview);
    // Each file of a step done: counted, named when it failed, its entries following it.
    void report(BatchRun& run, const RenameStep& step);

    FileList& list_;
    FeedbackPort& feedback_;
    FileSystem& files_;
    RunTracker& tracker_;
    History* history_ = nullptr;
    bool dryRun_ = false;
    RenameChoices choices_;
    int succeeded_ = 0;
    int failed_ = 0;
    // The entries of each lyric file's path, during a run.
    std::unordered_map<std::string, std::vector<int>> lyricEntries_;
};

}  // namespace quorvel
