// Runs the insertion or the move over files as the window runs them, with the undo history
// recording or not, so that its share of the time shows:
//   history_driver insert on|off TEXT FILE...    every file ticked, TEXT at the front
//   history_driver move on|off FOLDER FILE...    every file ticked, FOLDER chosen
// Prints the closing status; exit status 1 when a file failed.
#include "TerminalFeedback.h"
#include "FileList.h"
#include "History.h"
#include "InsertControls.h"
#include "Insertion.h"
#include "PosixFileSystem.h"
#include "RunTracker.h"
#include "Transfer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace quorvel;

class FixedText : public InsertControls {
public:
    explicit FixedText(std::string text) : text_(std::move(text)) {}
    std::string insertionText() const override { return text_; }
    bool frontSelected() const override { return true; }
    bool endSelected() const override { return false; }
    bool fitToFile() const override { return true; }
    charset::LegacyCodePage legacyCodePage() const override { return charset::kDefaultLegacyCodePage; }

private:
    std::string text_;
};

class ChosenFolder : public cli::TerminalFeedback {
public:
    explicit ChosenFolder(std::string folder) : folder_(std::move(folder)) {}
    std::string browseFolder(const std::string&, const std::string&) override { return folder_; }

private:
    std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (std::strcmp(argv[1], "insert") != 0 && std::strcmp(argv[1], "move") != 0)) {
        std::fputs("usage: history_driver insert|move on|off TEXT|FOLDER FILE...\n", stderr);
        return 2;
    }
    const bool record = std::strcmp(argv[2], "on") == 0;
    FileList list;
    for (int i = 4; i < argc; ++i) {
        list.append(argv[i]);
        list.setChecked(list.count() - 1, true);
    }
    RunTracker runs;
    History history;
    ChosenFolder feedback(argv[3]);
    if (std::strcmp(argv[1], "insert") == 0) {
        FixedText text(argv[3]);
        Insertion insertion(list, feedback, text, runs);
        if (record) insertion.recordInto(&history);
        insertion.run();
    } else {
        PosixFileSystem files;
        Transfer transfer(list, feedback, files, runs);
        if (record) transfer.recordInto(&history);
        transfer.moveChecked();
    }
    std::printf("%s\n", feedback.status.c_str());
    return feedback.status.find("失败") == std::string::npos ? 0 : 1;
}
