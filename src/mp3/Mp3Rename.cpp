/*
 * Runs the rename of the ticked list entries. moveAll makes one RenamePlan for the folder, chooses
 * LiveRenameFiles or a DryRunFiles wrapped around it, and passes each ticked entry through
 * renameOne: read the tags, plan a name, move, and count a refused move onto the file itself as in
 * place. DryRunFiles keeps the planned moves in memory, so each later file sees the earlier moves
 * as done. tickedOrSay resets the counters, and moveAll sets them at the end of the run.
 */
#include "Mp3Rename.h"

#include "BatchRun.h"
#include "FileFailure.h"
#include "Utf8.h"

#include <limits.h>

#include <cerrno>

namespace quorvel {

namespace {

// For example, "a/b.mp3" gives "a", "/b.mp3" gives "/" and "b.mp3" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Length of the blank that starts at text[i], 0 when none does.
std::size_t blankAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Tab through carriage return covers \t, \n, \v, \f and \r; NUL counts as a blank so that
    // zero-padded tag fields trim away. i must be below text.size().
    if (c == ' ' || (c >= '\t' && c <= '\r') || c == '\0') return 1;
    if (text.substr(i, 2) == "\xC2\xA0") return 2;      // no-break space
    if (text.substr(i, 3) == "\xE3\x80\x80") return 3;  // ideographic space
    return 0;
}

// Same for a blank that ends just before text[end].
std::size_t blankBefore(std::string_view text, std::size_t end) {
    // Longest first, and each match must be exactly that long, so a lone 0xA0 byte or the tail of
    // another character never counts as a blank.
    if (end >= 3 && blankAt(text, end - 3) == 3) return 3;
    if (end >= 2 && blankAt(text, end - 2) == 2) return 2;
    return blankAt(text, end - 1) == 1 ? 1 : 0;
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
    // For example, "\xE3\x80\x80 Song\xC2\xA0" gives "Song".
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        const std::size_t n = blankAt(text, begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        const std::size_t n = blankBefore(text, end);
        // The end - n < begin guard keeps a multi-byte match at the back from reaching into bytes
        // the front loop already took.
        if (n == 0 || end - n < begin) break;
        end -= n;
    }
    return std::string(text.substr(begin, end - begin));
}

bool hasForbiddenCharacter(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // These checks use the first byte of each character, and the loop then steps over the
        // character's whole length, so continuation bytes are never tested on their own.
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

std::string folderPrefix(std::string_view folder) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    // An empty folder also gives "/".
    return std::string(folder) + "/";
}

RenamePlan::Step RenamePlan::next(const TagInfo& tag) {
    std::string title = trimBlanks(tag.title);
    std::string artist = trimBlanks(tag.artist);
    // Each counter is per plan, so per run, and moves on only when its field is blank. Two
    // untitled files get "无标题0" and "无标题1", even if the first is later refused.
    if (title.empty()) title = "无标题" + std::to_string(untitled_++);
    if (artist.empty()) artist = "无歌手" + std::to_string(noArtist_++);
    const std::string name = title + "-" + artist + ".mp3";
    Step step{prefix_ + name, 0};
    // Only the name is checked for forbidden characters, because the prefix holds slashes. The
    // name is measured in bytes against the folder's limit. The full path must stay below
    // PATH_MAX, which leaves room for the terminating NUL.
    if (hasForbiddenCharacter(name))
        step.error = kForbiddenName;
    else if (static_cast<long>(name.size()) > nameLimit_ || step.target.size() >= PATH_MAX)
        step.error = ENAMETOOLONG;
    return step;
}

TagInfo LiveRenameFiles::readTags(const std::string& path, int& error) {
    TagInfo tag = SummarizeTags(path, page_);
    // No tag found may also mean the file could not be read: such a file gets no name.
    if (tag.kind == TagInfo::Kind::NoTag) {
        const int err = files_.access(path, Access::Read);
        // A missing file or folder is left for the move to meet and report.
        if (err != 0 && err != ENOENT && err != ENOTDIR) error = err;
    }
    return tag;
}

int LiveRenameFiles::move(const std::string& from, const std::string& to) {
    // Only a move that succeeds is recorded, together with the status of the file that was moved.
    if (record_ == nullptr) return files_.moveNoReplace(from, to);
    FileStatus moved;
    const int err = files_.moveNoReplace(from, to, &moved);
    if (err == 0) record_->moved(from, to, &moved);
    return err;
}

bool LiveRenameFiles::sameFile(const std::string& a, const std::string& b) {
    FileStatus sa, sb;
    // Device and inode together identify one file.
    return files_.linkStatus(a, sa) == 0 && files_.linkStatus(b, sb) == 0 && sa.device == sb.device &&
           sa.inode == sb.inode;
}

std::optional<std::string> DryRunFiles::holder(const std::string& path) const {
    // arrived_ and left_ never share a key, because move takes each key out of the other set.
    if (const auto it = arrived_.find(path); it != arrived_.end()) return it->second;
    if (left_.contains(path)) return std::nullopt;
    return path;
}

bool DryRunFiles::taken(const std::string& path) const {
    if (arrived_.contains(path)) return true;
    if (left_.contains(path)) return false;
    FileStatus status;
    // A path the plan has not touched is looked up on disk.
    return files_.linkStatus(path, status) == 0;
}

TagInfo DryRunFiles::readTags(const std::string& path, int& error) {
    const auto real = holder(path);
    // A path the plan already moved away reads as a missing file, as the real run would find it.
    return real ? real_.readTags(*real, error) : missingFile();
}

// Foresees the refusals of the real move, in the order it meets them.
int DryRunFiles::move(const std::string& from, const std::string& to) {
    // The checks go in this order: held back, source status, folder source, taken target, the
    // target folder and then the source folder, and a non-regular file across volumes.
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
    // For example, A→B and then B→C leaves arrived_ as {C: A} and left_ as {A, B}.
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
        // device stays 0 when status fails.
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

RenameOutcome renameOne(RenamePlan& plan, RenameFiles& files, const std::string& source) {
    RenameOutcome outcome{source, {}, 0, false};
    const TagInfo tag = files.readTags(source, outcome.error);
    // A read error leaves the target empty. A plan error below keeps the planned target in the
    // outcome.
    if (outcome.error != 0) return outcome;
    RenamePlan::Step step = plan.next(tag);
    outcome.target = std::move(step.target);
    outcome.error = step.error;
    if (outcome.error != 0) return outcome;
    outcome.error = files.move(source, outcome.target);
    // A no-replace move refuses a file onto itself; that file is where it belongs.
    if (outcome.error == EEXIST && files.sameFile(source, outcome.target)) {
        outcome.error = 0;
        outcome.inPlace = true;
    }
    return outcome;
}

std::string renameClosingText(int succeeded, int failed) {
    return "更名结束！" + std::to_string(succeeded) + "个文件成功，" + std::to_string(failed) + "个文件失败！";
}

int RenameMp3Files::tickedOrSay() {
    // The counters are reset even when nothing is ticked, so lastSucceeded and lastFailed read 0
    // after such a call.
    succeeded_ = failed_ = 0;
    const int n = list_.checkedCount();
    if (n == 0) {
        feedback_.setStatus("用户没有选中任何文件！");
        feedback_.hideProgress();
    }
    return n;
}

void RenameMp3Files::announce(BatchRun& run, int ticked) {
    run.showProgress(ticked);
    feedback_.setStatus("正在更名，这个过程可能会要几分钟，请耐心等待。");
}

void RenameMp3Files::chooseFolderAndRun() {
    const int n = tickedOrSay();
    if (n == 0) return;
    BatchRun run(feedback_, tracker_);
    // The counter and the message show while the folder dialog is open.
    announce(run, n);
    const std::string folder = feedback_.browseFolder("请选择目录：");
    if (folder.empty()) {
        feedback_.setStatus("用户没有选择目录！");
        run.hideProgress();
        return;
    }
    moveAll(run, folder);
}

void RenameMp3Files::run(const std::string& folder) {
    const int n = tickedOrSay();
    if (n == 0) return;
    BatchRun run(feedback_, tracker_);
    announce(run, n);
    moveAll(run, folder);
}

void RenameMp3Files::moveAll(BatchRun& run, const std::string& folder) {
    RenamePlan plan(folder, files_.nameLimit(folder));
    // Dry runs record nothing, and neither does a run with no history.
    std::unique_ptr<BatchRecord> record =
        !dryRun_ && history_ != nullptr ? history_->begin(BatchKind::Rename) : nullptr;
    // legacyCodePage is asked once per run, here, before any file is read.
    LiveRenameFiles live(files_, legacyCodePage ? legacyCodePage() : charset::kDefaultLegacyCodePage, record.get());
    DryRunFiles dry(live, files_);
    RenameFiles& files = dryRun_ ? static_cast<RenameFiles&>(dry) : live;
    const int count = list_.count();
    for (int i = 0; i < count; ++i) {
        // Paints and follows a close request; no command of the user runs here, and the
        // rename goes on to its end whatever arrives.
        run.updateDisplay();
        if (!list_.isChecked(i)) continue;
        const std::string source = list_.textAt(i);
        const RenameOutcome outcome = renameOne(plan, files, source);
        if (outcome.error != 0) {
            run.fail(source, outcome.error);
        } else {
            ++succeeded_;
            // The entry follows its file only on a real run.
            if (!dryRun_) list_.setTextAt(i, outcome.target);
        }
        if (onEntry) onEntry(outcome);
        run.step();
    }
    // The recording ends before the closing text is shown.
    record.reset();
    failed_ = run.failureCount();
    run.hideProgress();
    run.finish(renameClosingText(succeeded_, failed_));
}

}  // namespace quorvel
