#pragma once

#include <string>

namespace quorvel::charset {
enum class LegacyCodePage;
}

namespace quorvel {

// What the batch insertion reads, again at every file: the edit box, the two placement radio
// buttons and the text options in the window; fixed values from a command line.
class InsertControls {
public:
    virtual ~InsertControls() = default;

    // Edit-box content as UTF-8, line breaks as '\n'.
    virtual std::string insertionText() const = 0;
    virtual bool frontSelected() const = 0;  // 单选框1 "从前面加入"
    virtual bool endSelected() const = 0;    // 单选框2 "从后面加入"
    // "按文件编码和换行加入": the text takes each file's encoding and line breaks.
    virtual bool fitToFile() const = 0;
    // "旧文件编码": the code page of the user's older files.
    virtual charset::LegacyCodePage legacyCodePage() const = 0;
};

// Captions of 按钮1; the caption line break is the platform's.
inline constexpr const char* kAddCaption = "一\n键\n加\n入";
inline constexpr const char* kCancelCaption = "取\n消";

}  // namespace quorvel
