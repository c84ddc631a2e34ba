#pragma once

#include "DesktopPort.h"
#include "FeedbackPort.h"
#include "FileList.h"
#include "FileSystem.h"
#include "History.h"
#include "RunTracker.h"
#include "SelectionControls.h"

namespace quorvel {

// The commands that prune, count, export and inspect the list.
class Maintenance {
public:
    Maintenance(FileList& list, FeedbackPort& feedback, SelectionControls& selection, FileSystem& files,
                DesktopPort& desktop, RunTracker& tracker)
        : list_(list), feedback_(feedback), selection_(selection), files_(files), desktop_(desktop), tracker_(tracker) {}

    void removeChecked();      // "移除选中文件"
    void deleteChecked();      // "删除选中文件": to the trash, or for good when the user agrees
    void dropMissing();        // "删除错误文件"
    void removeDuplicates();   // "去重"; also the last step of a paste
    void clear();              // "清空列表"
    void countEntries();       // "统计文件数"
    void copyList();           // "复制列表"
    void showDetails();        // "详情"
    // Both say in the status line when nothing could open the path; silent once a program runs.
    void openFolder();         // "打开所在文件夹"
    void openInTextEditor();   // double click on an entry

    // Where deletes are recorded for an undo; none by default.
    void recordInto(History* history) { history_ = history; }

private:
    // Walks the list from the end; removes each ticked entry for which dispose gives 0.
    // prepare runs first, before the progress shows; false from it ends the command.
    // closing: the closing status, from the entries removed and the files that failed.
    template <typename Prepare, typename Dispose, typename Closing>
    void removeTicked(Closing closing, Prepare prepare, Dispose dispose);
    void disableWhenEmpty();
    void notOpened(const std::string& path);

    FileList& list_;
    FeedbackPort& feedback_;
    SelectionControls& selection_;
    FileSystem& files_;
    DesktopPort& desktop_;
    History* history_ = nullptr;
    RunTracker& tracker_;
};

// The closing status of a delete: "已成功将选中文件删除。", or with failures
// "已将" + deleted + "个选中文件删除。" + failed + "个文件失败！".
std::string deleteClosingText(int deleted, int failed);

inline constexpr const char* kNoProgramText = "没有可以打开此文件的程序";

// The entries of a later duplicate of an earlier text, by exact bytes: the first of each
// group stays. Linear in the total length of the texts.
std::vector<bool> laterDuplicates(const FileList& list);

// The folder part of a path, up to and including its last "/"; empty when it has none.
std::string folderPart(const std::string& path);

}  // namespace quorvel
