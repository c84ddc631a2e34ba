/*
 * Maps an error code to the text the user reads. The program's own FailureCode values come from
 * kReasons, common errno values have fixed texts, and any other value falls back to strerror. A
 * compile-time check ties kReasons to kFailureCodes.
 */
#include "FailureReasons.h"

#include "FileFailure.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace quorvel {

namespace {

struct Reason {
    FailureCode code;
    const char* text;
};

// Row order does not matter. Lookup takes the first match, and the static_assert below rejects
// duplicates.
constexpr Reason kReasons[] = {
    {kChangedMeanwhile, "文件在处理时被其他程序改动"},
    {kNotARealFile, "不是普通文件"},
    {kNoRoomForJournal, "无法写入恢复日志"},
    {kForbiddenName, "文件名含有不允许的字符"},
    {kNoTrash, "没有可用的回收站，未删除"},
    {kInterrupted, "操作被中断，文件保持原样"},
    {kUnsafeStateFolder, "状态文件夹不归当前用户独有，无法记录恢复日志"},
    {kUntrustedJournal, "恢复日志不归当前用户独有"},
    {kUnsettledInsertion, "上次加入未完成"},
    {kDoneButChangedMeanwhile, "已加入，但文件同时被其他程序改动"},
    {kTextNotRepresentable, "文本无法用此文件的编码表示"},
    {kChangedSinceBatch, "文件在操作之后被改动过，未撤销"},
    {kNotRestorable, "文件已被永久删除，无法恢复"},
    {kNotInTrash, "回收站里已没有这个文件"},
    {kOldPlaceTaken, "原来的位置已有文件，未替换"},
    {kUndoneButChangedMeanwhile, "已撤销，但文件同时被其他程序改动"},
    {kBusyUndoing, "另一个撤销正在进行"},
    {kBadHistory, "撤销记录不完整或被改动过"},
    {kAlreadyAsBefore, "已是原样"},
    {kBeforeImageFull, "撤销备份超过上限，文件未改动"},
    {kBeforeImageLost, "撤销备份已删除或已损坏，未撤销"},
};

// A code without its text would reach the user as "系统错误：Unknown error -17".
constexpr bool everyCodeHasOneReason() {
    for (const FailureCode code : kFailureCodes) {
        int found = 0;
        // found is 0 for a missing code and 2 or more for a duplicate, and either fails the check.
        for (const Reason& reason : kReasons) found += reason.code == code;
        if (found != 1) return false;
    }
    // Every code already appears exactly once, so equal sizes also rule out rows whose code is not
    // in kFailureCodes.
    return std::size(kReasons) == std::size(kFailureCodes);
}
static_assert(everyCodeHasOneReason(), "every FailureCode needs exactly one text in kReasons");

}  // namespace

std::string describeFailure(int error) {
    // Own codes are searched before errno. If one ever equalled an errno value, its own text would
    // be used.
    for (const Reason& reason : kReasons)
        if (reason.code == error) return reason.text;
    switch (error) {
    case ENOENT: return "文件不存在";
    case EACCES:
    case EPERM: return "没有权限";
    case EEXIST: return "目标文件已存在";
    case EISDIR: return "是文件夹";
    case ENOTDIR: return "路径中有一段不是文件夹";
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "超出磁盘配额";
    case EROFS: return "只读文件系统";
    case EFBIG: return "文件太大";
    case ENAMETOOLONG: return "文件名太长";
    case EBUSY:
    case ETXTBSY: return "文件正忙";
    case EIO: return "读写错误";
    // EINVAL gets the same text as kNotARealFile.
    case EINVAL: return "不是普通文件";
    // For example, an errno not listed above shows the platform's strerror text after the prefix.
    default: return std::string("系统错误：") + std::strerror(error);
    }
}

}  // namespace quorvel
