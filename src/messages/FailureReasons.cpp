#include "FailureReasons.h"

#include "FileFailure.h"

#include <cerrno>
#include <cstring>

namespace quorvel {

std::string describeFailure(int error) {
    switch (error) {
    case kChangedMeanwhile: return "文件在处理时被其他程序改动";
    case kNotARealFile: return "不是普通文件";
    case kNoRoomForJournal: return "无法写入恢复日志";
    case kForbiddenName: return "文件名含有不允许的字符";
    case kNoTrash: return "没有可用的回收站，未删除";
    case kInterrupted: return "操作被中断，文件保持原样";
    case kUnsafeStateFolder: return "状态文件夹不归当前用户独有，无法记录恢复日志";
    case kUntrustedJournal: return "恢复日志不归当前用户独有";
    case kUnsettledInsertion: return "上次加入未完成";
    case kDoneButChangedMeanwhile: return "已加入，但文件同时被其他程序改动";
    case kTextNotRepresentable: return "文本无法用此文件的编码表示";
    case kChangedSinceBatch: return "文件在操作之后被改动过，未撤销";
    case kNotRestorable: return "文件已被永久删除，无法恢复";
    case kNotInTrash: return "回收站里已没有这个文件";
    case kOldPlaceTaken: return "原来的位置已有文件，未替换";
    case kUndoneButChangedMeanwhile: return "已撤销，但文件同时被其他程序改动";
    case kBeforeImageFull: return "撤销备份超过上限，文件未改动";
    case kBeforeImageLost: return "撤销备份已删除或已损坏，未撤销";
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
    case EINVAL: return "不是普通文件";
    default: return std::string("系统错误：") + std::strerror(error);
    }
}

}  // namespace quorvel
