/*
 * Turns a RecoveryReport into the text the user reads. An unsafe state folder is named first. Then
 * comes one heading line, chosen by which kinds of settlement happened, and after it each
 * non-empty list under its own title with one path per line. Every path goes through the optional
 * shown function. Two helpers tell the front end whether kept entries remain and how to label each
 * kind.
 */
#include "RecoveryText.h"

#include "FileFailure.h"

namespace quorvel {

std::string unsafeFolderText(const std::string& folder) {
    return "状态文件夹不归当前用户独有（属于其他用户，或其他用户可以写入），未使用，也不会加入内容：" + folder;
}

std::string recoveryMessage(const RecoveryReport& report,
                            const std::function<std::string(const std::string&)>& shown) {
    if (report.nothingToTell()) return {};
    // An empty shown function leaves paths exactly as they are in the report.
    const auto show = [&shown](const std::string& path) { return shown ? shown(path) : path; };
    std::string text;
    if (report.folderError == kUnsafeStateFolder) text = unsafeFolderText(show(report.folder));
    // Empty lists add nothing, not even their title. A newline goes in only when text already
    // holds something, so the message never starts with a blank line.
    const auto list = [&text, &show](const std::string& title, const std::vector<std::string>& paths) {
        if (paths.empty()) return;
        if (!text.empty()) text += "\n";
        text += title;
        for (const std::string& p : paths) text += "\n" + show(p);
    };
    const bool inserting = !report.finished.empty() || !report.undone.empty();
    const bool undoing = !report.undoFinished.empty() || !report.undoNotDone.empty();
    if (inserting || undoing || !report.leftAlone.empty() || !report.unfinished.empty()) {
        if (!text.empty()) text += "\n";
        // The undo lists and the insert lists both non-empty give the combined heading, and the
        // undo lists alone give the undo heading. Any other case gives the insertion heading, for
        // example a report whose only entries are in unfinished.
        text += undoing ? (inserting ? "上次加入内容和撤销时程序被中断。" : "上次撤销时程序被中断。")
                        : "上次加入内容时程序被中断。";
    }
    list("以下文件已完成加入：", report.finished);
    list("以下文件已恢复原样：", report.undone);
    list("以下文件已完成撤销：", report.undoFinished);
    list("以下文件保持撤销前的内容，可再次撤销：", report.undoNotDone);
    list("以下文件在中断后被其他程序改动、替换或已不存在，未作处理（恢复日志保留在 " + show(report.folder) + "）：",
         report.leftAlone);
    list("以下文件暂时无法处理，下次启动时再试：", report.unfinished);
    list("以下恢复日志内容不合规，未作处理，已改名保存：", report.bad);
    list("以下恢复日志不归当前用户独有（其他用户的文件、权限过宽或是链接），已忽略：", report.ignored);
    return text;
}

// Only these three lists name entries that stay in the folder. The ignored, finished and undo
// lists don't count.
bool reportKeepsEntries(const RecoveryReport& report) {
    return !report.leftAlone.empty() || !report.unfinished.empty() || !report.bad.empty();
}

const char* keptEntryText(KeptEntry::Kind kind) {
    switch (kind) {
    case KeptEntry::Kind::LeftAlone: return "未作处理：文件已不存在或已是另一个文件";
    case KeptEntry::Kind::Unfinished: return "上次加入未完成：每次启动时再试";
    case KeptEntry::Kind::Bad: return "恢复日志内容不合规";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

}  // namespace quorvel
