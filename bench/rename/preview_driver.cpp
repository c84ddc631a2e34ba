// rename_preview FOLDER FILE...: the menu's MP3 rename with its preview, every file ticked,
// FOLDER chosen and the preview confirmed at once: the plan read and judged, then carried out.
// Prints the closing status; exit status 1 when a file failed.
#include "FileList.h"
#include "Mp3Rename.h"
#include "PosixFileSystem.h"
#include "RunTracker.h"
#include "TerminalFeedback.h"
#include "UnsettledFileSystem.h"

#include <cstdio>
#include <string>

namespace {

using namespace quorvel;

class Answers : public cli::TerminalFeedback {
public:
    explicit Answers(std::string folder) : folder_(std::move(folder)) {}
    std::string browseFolder(const std::string&, const std::string&) override { return folder_; }
    bool previewRename(RenamePreview& preview) override {
        shown = preview.lines().size();
        return true;
    }
    std::size_t shown = 0;

private:
    std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: rename_preview FOLDER FILE...\n", stderr);
        return 2;
    }
    PosixFileSystem posix;
    UnsettledFileSystem files(posix);
    FileList list;
    for (int i = 2; i < argc; ++i) {
        list.append(argv[i]);
        list.setChecked(list.count() - 1, true);
    }
    Answers feedback(argv[1]);
    RunTracker tracker;
    RenameMp3Files rename(list, feedback, files, tracker);
    rename.previewFirst = [] { return true; };
    rename.chooseFolderAndRun();
    std::printf("%zu lines shown; %s\n", feedback.shown, feedback.status.c_str());
    return rename.lastFailed() == 0 ? 0 : 1;
}
