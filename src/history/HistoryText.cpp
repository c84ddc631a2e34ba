#include "History.h"

#include "FailureReasons.h"
#include "FileFailure.h"

#include <ctime>

namespace quorvel {

const char* batchKindText(BatchKind kind) {
    switch (kind) {
    case BatchKind::Insertion: return "加入内容";
    case BatchKind::Copy: return "复制文件";
    case BatchKind::Move: return "移动文件";
    case BatchKind::Rename: return "MP3更名";
    case BatchKind::Delete: return "删除文件";
    }
    return "";
}

std::string groupedCount(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string batchTimeText(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local {};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string cannotRecordText(int error, const std::string& folder) {
    if (error == kUnsafeStateFolder)
        return "无法记录撤销信息：状态文件夹不归当前用户独有（属于其他用户，或其他用户可以写入）：" + folder;
    return "无法记录撤销信息：" + describeFailure(error) + "（" + folder + "）";
}

}  // namespace quorvel
