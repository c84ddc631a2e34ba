/*
 * Builds the history's texts for the user: counts with thousands separators, batch start times in
 * local time, and the notices for a batch that cannot be recorded or whose before-images pass the
 * cap.
 */
#include "History.h"

#include "FailureReasons.h"
#include "FileFailure.h"

#include <ctime>

namespace quorvel {

std::string groupedCount(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Example: 1234567 gets a comma at 4 and then at 1, giving "1,234,567". Three digits or fewer
    // stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string batchTimeText(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local {};
    ::localtime_r(&t, &local);
    char text[32];
    // The fixed format takes 19 characters, well within the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string cannotRecordText(int error, const std::string& folder) {
    if (error == kUnsafeStateFolder)
        return "无法记录撤销信息：状态文件夹不归当前用户独有（属于其他用户，或其他用户可以写入）：" + folder;
    return "无法记录撤销信息：" + describeFailure(error) + "（" + folder + "）";
}

std::string pastTheCapText(std::uint64_t needed, std::uint64_t cap) {
    return "这批操作要保存约 " + byteSizeText(needed) + " 的撤销备份，超过了上限 " + byteSizeText(cap) +
           "，执行后将无法撤销。";
}

std::string beforeImageLine(std::uint64_t used, std::uint64_t cap) {
    return "撤销备份：已用 " + byteSizeText(used) + "，上限 " + byteSizeText(cap);
}

}  // namespace quorvel
