#include "Mp3Rename.h"

#include "BatchLoop.h"
#include "FileFailure.h"
#include "Utf8.h"

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <span>

namespace quorvel {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Length of the blank that starts at text[i], 0 when none does.
std::size_t blankAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r') || c == '\0') return 1;
    if (text.substr(i, 2) == "\xC2\xA0") return 2;      // no-break space
    if (text.substr(i, 3) == "\xE3\x80\x80") return 3;  // ideographic space
    return 0;
}

// Same for a blank that ends just before text[end].
std::size_t blankBefore(std::string_view text, std::size_t end) {
    if (end >= 3 && blankAt(text, end - 3) == 3) return 3;
    if (end >= 2 && blankAt(text, end - 2) == 2) return 2;
    return blankAt(text, end - 1) == 1 ? 1 : 0;
}

// The full-width look-alike of a character file names may not hold, or null.
const char* fullWidth(unsigned char c) {
    switch (c) {
    case '\\': return "＼";
    case '/': return "／";
    case ':': return "：";
    case '*': return "＊";
    case '?': return "？";
    case '"': return "＂";
    case '<': return "＜";
    case '>': return "＞";
    case '|': return "｜";
    default: return nullptr;
    }
}

// "src/a.mp3" -> "src/", "a.mp3" -> "".
std::string_view folderPart(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view namePart(std::string_view path) { return path.substr(folderPart(path).size()); }

// "a.mp3" -> "a"; a name without a dot, or with its only dot in front, is all base.
std::string_view baseName(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The folder part of a path as a folder to list: "src/" -> "src", "" -> ".", "/" -> "/".
std::string listable(std::string_view folder) {
    if (folder.empty()) return ".";
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder);
}

TagInfo missingFile() {
    TagInfo tag;
    tag.kind = TagInfo::Kind::FileMissing;
    tag.summary = std::string(kFileMissingText);
    return tag;
}

}  // namespace

int folderWritable(FileSystem& files, const std::string& folder) {
    FileStatus status;
    if (const int err = files.status(folder, status)) return err;
    if (status.kind != FileStatus::Kind::Folder) return ENOTDIR;
    return files.access(folder, Access::ChangeFolder);
}

std::string trimBlanks(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        const std::size_t n = blankAt(text, begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        const std::size_t n = blankBefore(text, end);
        if (n == 0 || end - n < begin) break;
        end -= n;
    }
    return std::string(text.substr(begin, end - begin));
}

bool hasForbiddenCharacter(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return true;
        switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return true;
        default:
            break;
        }
        const charset::Utf8Sequence character = charset::sequenceAt(name, i);
        // U+0080 to U+009F: the second set of control characters.
        if (character.wellFormed && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F) return true;
        i += character.length;
    }
    return false;
}

std::string replaceForbiddenCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            ++i;
            continue;
        }
        if (const char* wide = fullWidth(c)) {
            out += wide;
            ++i;
            continue;
        }
        const charset::Utf8Sequence character = charset::sequenceAt(text, i);
        const bool secondControls =
            character.wellFormed && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (!secondControls) out.append(text.substr(i, character.length));
        i += character.length;
    }
    return out;
}

std::string folderPrefix(std::string_view folder) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder) + "/";
}

RenamePlan::Step RenamePlan::next(const TagInfo& tag) {
    std::string title = trimBlanks(tag.title);
    std::string artist = trimBlanks(tag.artist);
    if (replaceForbidden_) {
        // Trimmed again: a control character taken out may uncover blanks.
        title = trimBlanks(replaceForbiddenCharacters(title));
        artist = trimBlanks(replaceForbiddenCharacters(artist));
    }
    if (title.empty()) title = "无标题" + std::to_string(untitled_++);
    if (artist.empty()) artist = "无歌手" + std::to_string(noArtist_++);
    const std::string name = title + "-" + artist + ".mp3";
    Step step{prefix_ + name, 0};
    if (hasForbiddenCharacter(name))
        step.error = kForbiddenName;
    else if (static_cast<long>(name.size()) > nameLimit_ || step.target.size() >= PATH_MAX)
        step.error = ENAMETOOLONG;
    return step;
}

bool isLyricName(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'l' && (ext[2] | 0x20) == 'r' && (ext[3] | 0x20) == 'c';
}

void LyricFiles::look(const std::string& song) {
    const std::string_view folder = folderPart(song);
    // Songs come in runs from one folder.
    if (folder == lastLooked_) return;
    lastLooked_.assign(folder);
    auto [it, added] = folders_.try_emplace(lastLooked_);
    if (!added) return;
    std::vector<FolderEntry> entries;
    if (files_.listFolder(listable(folder), entries) != 0) return;
    for (FolderEntry& entry : entries)
        if (entry.kind == FolderEntry::Kind::File && isLyricName(entry.name))
            it->second[entry.name.substr(0, entry.name.size() - 4)].push_back(std::move(entry.name));
    for (auto& [base, names] : it->second) std::sort(names.begin(), names.end());
    anyLyric_ = anyLyric_ || !it->second.empty();
}

std::vector<std::string> LyricFiles::take(const std::string& song) {
    std::vector<std::string> lyrics;
    const std::string_view name = namePart(song);
    if (!anyLyric_ || isLyricName(name)) return lyrics;
    const auto folder = folders_.find(std::string(folderPart(song)));
    if (folder == folders_.end()) return lyrics;
    const auto names = folder->second.find(std::string(baseName(name)));
    if (names == folder->second.end()) return lyrics;
    for (const std::string& lyric : names->second) {
        std::string path = folder->first + lyric;
        if (taken_.insert(path).second) lyrics.push_back(std::move(path));
    }
    return lyrics;
}

TagInfo LiveRenameFiles::readTags(const std::string& path, int& error) {
    TagInfo tag = SummarizeTags(path, page_);
    // No tag found may also mean the file could not be read: such a file gets no name.
    if (tag.kind == TagInfo::Kind::NoTag) {
        const int err = files_.access(path, Access::Read);
        if (err != 0 && err != ENOENT && err != ENOTDIR) error = err;
    }
    return tag;
}

int LiveRenameFiles::move(const std::string& from, const std::string& to) {
    if (record_ == nullptr) return files_.moveNoReplace(from, to);
    FileStatus moved;
    const int err = files_.moveNoReplace(from, to, &moved);
    if (err == 0) record_->moved(from, to, &moved);
    return err;
}

bool LiveRenameFiles::sameFile(const std::string& a, const std::string& b) {
    FileStatus sa, sb;
    return files_.linkStatus(a, sa) == 0 && files_.linkStatus(b, sb) == 0 && sa.device == sb.device &&
           sa.inode == sb.inode;
}

std::optional<std::string> DryRunFiles::holder(const std::string& path) const {
    if (const auto it = arrived_.find(path); it != arrived_.end()) return it->second;
    if (left_.contains(path)) return std::nullopt;
    return path;
}

bool DryRunFiles::taken(const std::string& path) const {
    if (arrived_.contains(path)) return true;
    if (left_.contains(path)) return false;
    FileStatus status;
    return files_.linkStatus(path, status) == 0;
}

TagInfo DryRunFiles::readTags(const std::string& path, int& error) {
    const auto real = holder(path);
    return real ? real_.readTags(*real, error) : missingFile();
}

// Foresees the refusals of the real move, in the order it meets them.
int DryRunFiles::move(const std::string& from, const std::string& to) {
    const auto real = holder(from);
    if (!real) return ENOENT;
    if (const int held = real_.heldBack(*real)) return held;
    FileStatus source;
    if (const int err = files_.linkStatus(*real, source)) return err;
    if (source.kind == FileStatus::Kind::Folder) return EISDIR;
    if (taken(to)) return EEXIST;
    const std::string toFolder = folderOf(to);
    for (const std::string& folder : {toFolder, folderOf(from)})
        if (int err = folderInfo(folder).error) return err;
    const bool acrossVolumes = folderInfo(toFolder).device != source.device;
    if (acrossVolumes && source.kind != FileStatus::Kind::File) return EXDEV;
    arrived_.erase(from);
    copied_.erase(from);
    left_.insert(from);
    left_.erase(to);
    arrived_[to] = *real;
    if (acrossVolumes) copied_.insert(to);
    return 0;
}

// Nothing changes a folder during a dry run: each is looked at once.
const DryRunFiles::Folder& DryRunFiles::folderInfo(const std::string& path) {
    auto [it, added] = folders_.try_emplace(path);
    if (added) {
        it->second.error = folderWritable(files_, path);
        if (FileStatus status; files_.status(path, status) == 0) it->second.device = status.device;
    }
    return it->second;
}

bool DryRunFiles::sameFile(const std::string& a, const std::string& b) {
    const auto realA = holder(a), realB = holder(b);
    // A copy made from another volume is no other name's file, only its own.
    if (copied_.contains(a) || copied_.contains(b)) return a == b && realA.has_value();
    return realA && realB && real_.sameFile(*realA, *realB);
}

RenameOutcome moveOne(RenameFiles& files, const std::string& from, const std::string& to, bool lyric) {
    RenameOutcome outcome{from, to, 0, false, lyric};
    outcome.error = files.move(from, to);
    // A no-replace move refuses a file onto itself; that file is where it belongs.
    if (outcome.error == EEXIST && files.sameFile(from, to)) {
        outcome.error = 0;
        outcome.inPlace = true;
    }
    return outcome;
}

RenameOutcome renameOne(RenamePlan& plan, RenameFiles& files, const std::string& source) {
    RenameOutcome outcome{source, {}, 0, false, false};
    const TagInfo tag = files.readTags(source, outcome.error);
    if (outcome.error != 0) return outcome;
    RenamePlan::Step step = plan.next(tag);
    outcome.target = std::move(step.target);
    outcome.error = step.error;
    if (outcome.error != 0) return outcome;
    return moveOne(files, source, outcome.target, false);
}

std::vector<RenameOutcome> followLyrics(LyricFiles& lyrics, RenameFiles& files, const RenameOutcome& song) {
    std::vector<RenameOutcome> moved;
    if (song.error != 0) return moved;
    const std::vector<std::string> taken = lyrics.take(song.source);
    if (taken.empty()) return moved;
    // Every target ends in ".mp3".
    const std::string base = song.target.substr(0, song.target.size() - 4);
    for (const std::string& lyric : taken)
        moved.push_back(moveOne(files, lyric, base + lyric.substr(lyric.size() - 4), true));
    return moved;
}

namespace {

// A ticked entry's turn over files: its song from its tags, then the lyric files that go with
// it. lyrics: null when lyric files stay, and then a ticked lyric file is a song like any other.
RenameStep takeTurn(RenameStep turn, RenamePlan& plan, RenameFiles& files, LyricFiles* lyrics) {
    if (lyrics == nullptr) turn.follower = false;
    if (turn.follower) return turn;
    turn.song = renameOne(plan, files, turn.song.source);
    if (lyrics != nullptr) turn.lyrics = followLyrics(*lyrics, files, turn.song);
    return turn;
}

// A planned turn carried out: only what the plan lets go is moved, each file to the target
// shown; a file that meets another situation now fails with its reason. Nothing is planned
// anew, so nothing is read.
RenameStep carryOut(const RenameStep& planned, RenameFiles& files) {
    RenameStep done = planned;
    if (planned.follower || planned.song.error != 0) return done;
    done.song = moveOne(files, planned.song.source, planned.song.target, false);
    done.lyrics.clear();
    if (done.song.error != 0) return done;
    for (const RenameOutcome& lyric : planned.lyrics)
        done.lyrics.push_back(lyric.error != 0 ? lyric : moveOne(files, lyric.source, lyric.target, true));
    return done;
}

// The ticked entries in list order, each with its path. A ticked lyric file follows when a
// ticked song has its folder and base name, spelled alike.
std::vector<RenameStep> tickedTurns(const FileList& list) {
    std::vector<RenameStep> turns;
    bool anyLyric = false;
    const int count = list.count();
    for (int i = 0; i < count; ++i) {
        if (!list.isChecked(i)) continue;
        RenameStep turn;
        turn.index = i;
        turn.song.source = list.textAt(i);
        anyLyric = anyLyric || isLyricName(namePart(turn.song.source));
        turns.push_back(std::move(turn));
    }
    if (!anyLyric) return turns;
    // Folder and base name of each ticked song, as its path spells them.
    std::unordered_set<std::string> songs;
    for (const RenameStep& turn : turns) {
        const std::string_view path = turn.song.source;
        if (!isLyricName(namePart(path))) songs.insert(std::string(folderPart(path)).append(baseName(namePart(path))));
    }
    for (RenameStep& turn : turns) {
        const std::string_view path = turn.song.source;
        if (isLyricName(namePart(path))) turn.follower = songs.contains(std::string(path.substr(0, path.size() - 4)));
    }
    return turns;
}

// Reads each file's tags once, however many plans ask for them, and keeps only what names
// the file: thousands of whole summaries would cost more to keep than to read.
class TagsReadOnce : public RenameFiles {
public:
    explicit TagsReadOnce(RenameFiles& real) : real_(real) {}
    TagInfo readTags(const std::string& path, int& error) override {
        auto [it, added] = read_.try_emplace(path);
        Read& read = it->second;
        if (added) {
            TagInfo whole = real_.readTags(path, read.error);
            read.kind = whole.kind;
            read.title = std::move(whole.title);
            read.artist = std::move(whole.artist);
        }
        if (read.error != 0) error = read.error;
        TagInfo tag;
        tag.kind = read.kind;
        tag.title = read.title;
        tag.artist = read.artist;
        return tag;
    }
    [[nodiscard]] int move(const std::string& from, const std::string& to) override { return real_.move(from, to); }
    bool sameFile(const std::string& a, const std::string& b) override { return real_.sameFile(a, b); }
    [[nodiscard]] int heldBack(const std::string& path) override { return real_.heldBack(path); }

private:
    struct Read {
        TagInfo::Kind kind = TagInfo::Kind::NoTag;
        std::string title, artist;
        int error = 0;
    };
    RenameFiles& real_;
    std::unordered_map<std::string, Read> read_;
};

// The whole run planned over a dry run before anything moves, shown, and planned again when
// the user changes a choice: the tags are read by the first plan only.
class PlannedRename : public RenamePreview {
public:
    // changed: told each time the user chooses anew.
    PlannedRename(std::vector<RenameStep> turns, RenameFiles& live, FileSystem& files, LyricFiles& lyrics,
                  std::string folder, long nameLimit, RenameChoices choices,
                  std::function<void(const RenameChoices&)> changed)
        : turns_(std::move(turns)),
          once_(live),
          files_(files),
          lyrics_(lyrics),
          folder_(std::move(folder)),
          nameLimit_(nameLimit),
          choices_(choices),
          changed_(std::move(changed)) {}

    // each: told after every turn planned.
    void plan(const std::function<void()>& each) {
        lyrics_.giveBack();
        DryRunFiles dry(once_, files_);
        RenamePlan names(folder_, nameLimit_, choices_.replaceForbidden);
        steps_.clear();
        lines_.clear();
        steps_.reserve(turns_.size());
        lines_.reserve(turns_.size());
        for (const RenameStep& turn : turns_) {
            steps_.push_back(takeTurn(turn, names, dry, choices_.lyrics ? &lyrics_ : nullptr));
            const RenameStep& step = steps_.back();
            if (!step.follower) lines_.push_back(step.song);
            lines_.insert(lines_.end(), step.lyrics.begin(), step.lyrics.end());
            if (each) each();
        }
    }
    const std::vector<RenameStep>& steps() const { return steps_; }

    const std::vector<RenameOutcome>& lines() const override { return lines_; }
    std::string folder() const override { return folderPrefix(folder_); }
    RenameChoices choices() const override { return choices_; }
    void choose(RenameChoices choices) override {
        choices_ = choices;
        plan({});
        if (changed_) changed_(choices_);
    }

private:
    const std::vector<RenameStep> turns_;
    TagsReadOnce once_;
    FileSystem& files_;
    LyricFiles& lyrics_;
    const std::string folder_;
    const long nameLimit_;
    RenameChoices choices_;
    std::function<void(const RenameChoices&)> changed_;
    std::vector<RenameStep> steps_;
    std::vector<RenameOutcome> lines_;
};

}  // namespace

namespace {
constexpr const char* kRenameStarted = "正在更名，这个过程可能会要几分钟，请耐心等待。";
}

std::string renameClosingText(int succeeded, int failed) {
    return "更名结束！" + std::to_string(succeeded) + "个文件成功，" + std::to_string(failed) + "个文件失败！";
}

bool RenameMp3Files::tickedOrSay(BatchLoop& loop) {
    succeeded_ = failed_ = 0;
    if (loop.anyTicked(list_)) return true;
    feedback_.hideProgress();
    return false;
}

BatchSpec RenameMp3Files::spec() const {
    // A dry run records nothing.
    return {.kind = dryRun_ ? std::nullopt : std::optional(BatchKind::Rename), .started = kRenameStarted,
            .hideFirst = true};
}

void RenameMp3Files::chooseFolderAndRun() {
    BatchLoop loop(feedback_, tracker_, spec(), history_);
    if (!tickedOrSay(loop)) return;
    const bool preview = !dryRun_ && previewFirst && previewFirst();
    if (choicesOfRun) choices_ = choicesOfRun();
    // The message shows while the folder dialog is open, and so does the counter unless a
    // preview comes between: behind it the counter would stand for nothing moved.
    if (preview)
        loop.openWithoutCount();
    else
        loop.open(list_.checkedCount());
    const std::string folder = feedback_.browseFolder("请选择目录：", {});
    if (folder.empty()) {
        feedback_.setStatus("用户没有选择目录！");
        loop.run().hideProgress();
        return;
    }
    moveAll(loop, folder, preview);
}

void RenameMp3Files::run(const std::string& folder) {
    BatchLoop loop(feedback_, tracker_, spec(), history_);
    if (!tickedOrSay(loop)) return;
    loop.open(list_.checkedCount());
    moveAll(loop, folder, false);
}

void RenameMp3Files::moveAll(BatchLoop& loop, const std::string& folder, bool preview) {
    BatchRun& run = loop.run();
    const long nameLimit = files_.nameLimit(folder);
    LiveRenameFiles live(files_, legacyCodePage ? legacyCodePage() : charset::kDefaultLegacyCodePage);
    std::vector<RenameStep> turns = tickedTurns(list_);
    lyricEntries_.clear();
    const int count = list_.count();
    for (int i = 0; i < count; ++i)
        if (isLyricName(namePart(list_.textAt(i)))) lyricEntries_[list_.textAt(i)].push_back(i);
    // Lyric files are looked for as their folders are before anything moves.
    LyricFiles lyrics(files_);
    if (preview || choices_.lyrics)
        for (const RenameStep& turn : turns) lyrics.look(turn.song.source);

    // No user command runs between the files, and the rename goes on to its end whatever
    // arrives: the window only paints and follows a close request.
    if (preview) {
        const int ticked = static_cast<int>(turns.size());
        PlannedRename planned(std::move(turns), live, files_, lyrics, folder, nameLimit, choices_,
                              [this](const RenameChoices& chosen) {
                                  choices_ = chosen;
                                  if (choicesChanged) choicesChanged(chosen);
                              });
        planned.plan([&run] { run.updateDisplay(); });
        // Closed while reading: nobody is left to confirm, and nothing has moved yet.
        if (run.stopping() || !feedback_.previewRename(planned)) {
            run.hideProgress();
            feedback_.setStatus("已取消更名。");
            return;
        }
        // Recorded only when files are about to move.
        live.recordInto(loop.record());
        run.showProgress(ticked);
        const std::vector<RenameStep>& steps = planned.steps();
        loop.forEachToTheEnd(static_cast<int>(steps.size()), [&](int k) {
            report(run, carryOut(steps[static_cast<std::size_t>(k)], live));
            return true;
        });
    } else {
        live.recordInto(loop.record());
        RenamePlan names(folder, nameLimit, choices_.replaceForbidden);
        DryRunFiles dry(live, files_);
        RenameFiles& files = dryRun_ ? static_cast<RenameFiles&>(dry) : live;
        loop.forEachToTheEnd(static_cast<int>(turns.size()), [&](int k) {
            report(run, takeTurn(turns[static_cast<std::size_t>(k)], names, files, choices_.lyrics ? &lyrics : nullptr));
            return true;
        });
    }
    lyricEntries_.clear();
    failed_ = run.failureCount();
    loop.closeWith(renameClosingText(succeeded_, failed_));
}

void RenameMp3Files::report(BatchRun& run, const RenameStep& step) {
    if (step.follower) return;
    const auto done = [&](const RenameOutcome& outcome, std::span<const int> entries) {
        if (outcome.error != 0) {
            run.fail(outcome.source, outcome.error);
        } else {
            ++succeeded_;
            // Each entry that still names the file follows it.
            if (!dryRun_)
                for (const int i : entries)
                    if (list_.textAt(i) == outcome.source) list_.setTextAt(i, outcome.target);
        }
        if (onEntry) onEntry(outcome);
    };
    done(step.song, std::span<const int>(&step.index, 1));
    for (const RenameOutcome& lyric : step.lyrics) {
        const auto it = lyricEntries_.find(lyric.source);
        done(lyric, it == lyricEntries_.end() ? std::span<const int>() : std::span<const int>(it->second));
    }
}

}  // namespace quorvel
