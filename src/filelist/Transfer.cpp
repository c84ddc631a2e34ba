#include "Transfer.h"

#include "BatchRun.h"
#include "DialogFolder.h"

namespace quorvel {

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void Transfer::moveChecked() { run(Kind::Move); }
void Transfer::copyChecked() { run(Kind::Copy); }

void Transfer::run(Kind kind) {
    const bool move = kind == Kind::Move;
    if (list_.checkedCount() == 0) {
        feedback_.setStatus("用户没有选中任何文件！");
        return;
    }
    const std::string chosen = feedback_.browseFolder(move ? "移动到" : "复制到", dialogFolder(list_, files_, *folders_));
    if (chosen.empty()) {
        feedback_.hideProgress();
        return;
    }
    folders_->remember(chosen);
    const std::string folder = withTrailingSlash(chosen);
    feedback_.setStatus(move ? "正在移动文件，请稍候..." : "正在复制文件，请稍候...");
    BatchRun run(feedback_, tracker_);
    run.showProgress(list_.checkedCount());
    std::unique_ptr<BatchRecord> record =
        history_ != nullptr ? history_->begin(move ? BatchKind::Move : BatchKind::Copy) : nullptr;
    const int n = list_.count();
    for (int i = 0; i < n; ++i) {
        if (!run.pump()) break;
        if (!list_.isChecked(i)) continue;
        // A move names its source before the pump, a copy after it.
        std::string source = list_.textAt(i);
        // The entry in hand is finished even when the window is closing meanwhile.
        (void)run.pump();
        if (!move) source = list_.textAt(i);
        const std::string target = folder + fileNameOf(source);
        FileStatus moved;
        const int err =
            move ? files_.moveNoReplace(source, target, record ? &moved : nullptr) : files_.copyNoReplace(source, target);
        if (err != 0) {
            run.fail(source, err);
        } else {
            if (record) move ? record->moved(source, target, &moved) : record->copied(source, target);
            if (move && list_.textAt(i) == source)  // a command run in the pump may have shifted the list
                list_.setTextAt(i, target);
        }
        run.step();
    }
    record.reset();
    if (move) {
        run.report("已将选中文件移动到指定位置。");
        run.hideProgress();
    } else {
        run.hideProgress();
        run.report("已将选中文件复制到指定位置。");
    }
}

}  // namespace quorvel
