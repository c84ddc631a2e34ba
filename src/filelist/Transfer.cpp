/*
 * Moves or copies the ticked files into a folder the user picks, driven by BatchLoop, which holds
 * the progress, the record and the closing status. run first checks that something is ticked, then
 * asks for the folder and remembers it. It opens the loop with the checked count and builds each
 * target as the folder plus the source's file name. A move rewrites its entry's text to the
 * target; a copy leaves the list as it was.
 */
#include "Transfer.h"

#include "BatchLoop.h"
#include "DialogFolder.h"

namespace quorvel {

// "/a/b.txt" gives "b.txt".
std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/x" gives "/x/", "/x/" stays as it is, and "" gives "/".
std::string withTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void Transfer::moveChecked() { run(Kind::Move); }
void Transfer::copyChecked() { run(Kind::Copy); }

void Transfer::run(Kind kind) {
    const bool move = kind == Kind::Move;
    BatchLoop loop(feedback_, tracker_,
                   {.kind = move ? BatchKind::Move : BatchKind::Copy,
                    .started = move ? "正在移动文件，请稍候..." : "正在复制文件，请稍候...",
                    .statusFirst = true,
                    .hideFirst = !move},
                   history_);
    if (!loop.anyTicked(list_)) return;
    const std::string chosen = feedback_.browseFolder(move ? "移动到" : "复制到", dialogFolder(list_, files_, *folders_));
    // An empty answer means the dialog was cancelled: no folder is remembered and no file is
    // touched.
    if (chosen.empty()) {
        feedback_.hideProgress();
        return;
    }
    folders_->remember(chosen);
    const std::string folder = withTrailingSlash(chosen);
    loop.open(list_.checkedCount());
    loop.forEachTicked(list_, [&](int i) {
        // A move names its source before the pump, a copy after it.
        std::string source = list_.textAt(i);
        // The entry in hand is finished even when the window is closing meanwhile.
        (void)loop.run().pump();
        // A copy reads the entry's text again after the pump, which may have changed it.
        if (!move) source = list_.textAt(i);
        const std::string target = folder + fileNameOf(source);
        HistoryBatch* record = loop.record();
        FileStatus moved;
        // A move asks for the moved file's status only when there is a record to receive it.
        const int err = move ? files_.moveNoReplace(source, target, record != nullptr ? &moved : nullptr)
                             : files_.copyNoReplace(source, target);
        if (err != 0) {
            loop.run().fail(source, err);
            // The failure is counted, and true keeps the loop going over the remaining entries.
            return true;
        }
        if (record != nullptr) move ? record->moved(source, target, &moved) : record->copied(source, target);
        if (move && list_.textAt(i) == source)  // a command run in the pump may have shifted the list
            list_.setTextAt(i, target);
        return true;
    });
    loop.close(move ? "已将选中文件移动到指定位置。" : "已将选中文件复制到指定位置。");
}

}  // namespace quorvel
