/*
 * The Help menu commands. They open the instructions and the homepage with the desktop's programs
 * and fall back to the bundled viewer. companion writes that viewer into the program folder from
 * image_ when no file has its name there, and answers an empty path when that fails. showInViewer
 * starts the viewer with kViewerPageOption and the page, and tells the user when even that fails.
 */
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

// The constant the build set; setHomepageAddress can override it for one HelpCommands.
std::string_view homepageAddress() { return kBuiltInHomepageAddress; }

HelpCommands::HelpCommands(FeedbackPort& feedback, DesktopPort& desktop, std::string programFolder,
                           std::string_view companionImage)
    : feedback_(feedback), desktop_(desktop), folder_(std::move(programFolder)), image_(companionImage) {}

std::string HelpCommands::companion() {
    if (folder_.empty()) return {};  // the program's folder is unknown: nowhere to write
    const std::string path = folder_ + "/" + kCompanionName;
    if (!fileAt(path)) {
        // A folder we cannot write leaves no file, and then nothing is started.
        static_cast<void>(writeNewExecutable(path, image_));
        // The viewer counts as present only if a file is there after the write.
        if (!fileAt(path)) return {};
    }
    return path;
}

void HelpCommands::launchCompanion() {
    if (const std::string path = companion(); !path.empty()) desktop_.startProgram({path});
}

void HelpCommands::visitHomepage() {
    // With no address the local page is opened; an address the desktop refuses is shown in the
    // viewer.
    if (homepage_.empty())
        openBeside(kHomepageName, "访问主页");
    else if (!desktop_.openAddress(homepage_))
        showInViewer(homepage_, "访问主页");
}

void HelpCommands::openInstructions() { openBeside(kInstructionsName, "使用说明"); }

void HelpCommands::openBeside(const char* name, const char* title) {
    const std::string path = folder_ + "/" + name;
    if (fileAt(path)) {
        if (!desktop_.openDocument(path)) showInViewer(path, title);
        return;
    }
    // The message names the full path that was looked for.
    feedback_.showMessage("找不到 " + path + "！", MessageIcon::Information, "文件缺失");
}

void HelpCommands::showInViewer(const std::string& page, const char* title) {
    const std::string viewer = companion();
    // Returns quietly once the viewer has started; otherwise the message below follows.
    if (!viewer.empty() && desktop_.startProgram({viewer, kViewerPageOption, page})) return;
    feedback_.showMessage("没有可以打开此页面的程序，程序自带的查看器也无法启动：\n" + feedback_.displayPath(page),
                          MessageIcon::Information, title);
}

// Passes straight to the desktop; nothing is checked or reported.
void HelpCommands::monitorOff() { desktop_.displayStandby(); }

}  // namespace quorvel
