#pragma once

#include "Commands.h"
#include "History.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel::cli {

// "--no-undo", for a batch command whose files keep before-images. Without it, a batch whose
// before-images would pass the cap is refused before any file changes (exit 2), as the window
// would ask; with it, the batch runs and is not recorded.
class NoUndoOption {
public:
    static constexpr std::string_view kWord = "--no-undo";
    // Its row in such a command's options.
    static constexpr CommandOption kRow{"--no-undo", nullptr, "撤销备份会超过上限时，不记录撤销信息照样执行"};

    // Takes arg when it is the option, the first time.
    bool take(std::string_view arg) {
        if (arg != kWord || given_) return false;
        given_ = true;
        return true;
    }
    // The history the command records into: refusals go to err as "quorvel-cli COMMAND: ...".
    void applyTo(History& history, const char* command, std::FILE* err = stderr) {
        history.pastTheCap = given_ ? History::PastTheCap::RunUnrecorded : History::PastTheCap::Refuse;
        history.onRefused = [this, command, err](const std::string& text) {
            refused_ = true;
            std::fprintf(err, "quorvel-cli %s: %s加上 %s 可以不记录撤销信息直接执行。\n", command, text.c_str(),
                         std::string(kWord).c_str());
        };
    }
    bool given() const { return given_; }
    // 2 when the batch was refused, else the command's own.
    int exitStatus(int otherwise) const { return refused_ ? 2 : otherwise; }

private:
    bool given_ = false;
    bool refused_ = false;
};

}  // namespace quorvel::cli
