// Runs the window's copy, move and drop-missing commands from a terminal, for timing them
// against cp, mv and a plain stat loop:
//   transfer_driver copy|move FOLDER FILE...     every file ticked, FOLDER chosen
//   transfer_driver dropmissing LIST              LIST holds one path per line
// Prints the closing status and the number of entries left; exit status 1 when a file failed.
#include "FileList.h"
#include "Maintenance.h"
#include "PosixFileSystem.h"
#include "RunTracker.h"
#include "SelectionControls.h"
#include "TerminalDesktop.h"
#include "TerminalFeedback.h"
#include "Transfer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace quorvel;

// The folder dialog answered with FOLDER; the failed files on stderr, so a run with failures
// shows which.
class Answers : public cli::TerminalFeedback {
public:
    explicit Answers(std::string folder) : folder_(std::move(folder)) {}
    std::string browseFolder(const std::string&, const std::string&) override { return folder_; }
    void setStatusDetails(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

private:
    std::string folder_;
};

class NoControls : public SelectionControls {
    void setCommandEnabled(SelectionMember, bool) override {}
    void setDropHintVisible(bool) override {}
    void setSelectAllChecked(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: transfer_driver copy|move FOLDER FILE... | dropmissing LIST\n", stderr);
        return 2;
    }
    const std::string command = argv[1];
    FileList list;
    PosixFileSystem files;
    RunTracker tracker;
    Answers feedback(command == "dropmissing" ? "" : argv[2]);
    if (command == "dropmissing") {
        std::ifstream in(argv[2]);
        for (std::string line; std::getline(in, line);) list.append(std::move(line));
        NoControls controls;
        cli::TerminalDesktop desktop;
        Maintenance(list, feedback, controls, files, desktop, tracker).dropMissing();
        std::printf("%d entries left\n", list.count());
        return 0;
    }
    for (int i = 3; i < argc; ++i) {
        list.append(argv[i]);
        list.setChecked(list.count() - 1, true);
    }
    Transfer transfer(list, feedback, files, tracker);
    command == "move" ? transfer.moveChecked() : transfer.copyChecked();
    std::printf("%s\n", feedback.status.c_str());
    return feedback.status.find("失败") == std::string::npos ? 0 : 1;
}
