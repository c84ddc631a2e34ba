#include "FailureReasons.h"

#include "FileFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

namespace quorvel {
namespace {

// Every code of our own reads as a reason of its own: never the system's fallback text, and
// never another code's, so a new code without its text cannot pass for one.
TEST(FailureReasons, EveryOwnCodeHasATextOfItsOwn) {
    std::map<std::string, int> byText;
    for (const FailureCode code : kFailureCodes) {
        SCOPED_TRACE(code);
        const std::string text = describeFailure(code);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("系统错误"), std::string::npos) << text;
        const auto [at, added] = byText.emplace(text, code);
        EXPECT_TRUE(added) << "the same text as code " << at->second << ": " << text;
    }
}

// The errno values keep their translated reasons; any other errno is named by the system.
TEST(FailureReasons, ErrnoValuesReadAsTheirReasons) {
    const std::map<int, std::string> cases = {
        {ENOENT, "文件不存在"},
        {EACCES, "没有权限"},
        {EPERM, "没有权限"},
        {EEXIST, "目标文件已存在"},
        {EISDIR, "是文件夹"},
        {ENOTDIR, "路径中有一段不是文件夹"},
        {ENOSPC, "磁盘空间不足"},
        {EDQUOT, "超出磁盘配额"},
        {EROFS, "只读文件系统"},
        {EFBIG, "文件太大"},
        {ENAMETOOLONG, "文件名太长"},
        {EBUSY, "文件正忙"},
        {ETXTBSY, "文件正忙"},
        {EIO, "读写错误"},
        {EINVAL, "不是普通文件"},
        {EXDEV, "系统错误：Invalid cross-device link"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(describeFailure(error), text) << error;
}

}  // namespace
}  // namespace quorvel
