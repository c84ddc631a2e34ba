#include "HelpCommands.h"

#include "DesktopPort.h"
#include "FeedbackPort.h"
#include "FileOps.h"
#include "HomepageAddress.h"
#include "ProgramFiles.h"

namespace quorvel {

namespace {

// Something that can be started or opened: a file, or a link to one.
bool fileAt(const std::string& path) {
    fileio::Status st;
    return fileio::statusAt(fileio::kWorkingFolder, path, st, true) == 0 && !st.isFolder();
}

}  // namespace

std::string_view homepageAddress() { return kBuiltInHomepageAddress; }

HelpCommands::HelpCommands(FeedbackPort& feedback, DesktopPort& desktop, std::string programFolder,
                           std::string_view companionImage)
    : feedback_(feedback), desktop_(desktop), folder_(std::move(programFolder)), image_(companionImage) {}

void HelpCommands::launchCompanion() {
    if (folder_.empty()) return;  // the program's folder is unknown: nowhere to write
    const std::string path = folder_ + "/" + kCompanionName;
    if (!fileAt(path)) {
        // A folder we cannot write leaves no file, and then nothing is started.
        static_cast<void>(writeNewExecutable(path, image_));
        if (!fileAt(path)) return;
    }
    desktop_.startProgram({path});
}

void HelpCommands::visitHomepage() {
    if (homepage_.empty())
        openBeside(kHomepageName);
    else
        desktop_.openAddress(homepage_);
}

void HelpCommands::openInstructions() { openBeside(kInstructionsName); }

void HelpCommands::openBeside(const char* name) {
    const std::string path = folder_ + "/" + name;
    if (fileAt(path)) {
        desktop_.openDocument(path);
        return;
    }
    feedback_.showMessage("找不到 " + path + "！", MessageIcon::Information, "文件缺失");
}

void HelpCommands::monitorOff() { desktop_.displayStandby(); }

}  // namespace quorvel
