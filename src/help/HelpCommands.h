#pragma once

#include <string>
#include <string_view>

namespace quorvel {

class DesktopPort;
class FeedbackPort;

inline constexpr const char* kCompanionName = "推荐";
inline constexpr const char* kInstructionsName = "使用方法.txt";
// The page "访问主页" opens when the build sets no address: the instructions as HTML.
inline constexpr const char* kHomepageName = "使用方法.html";
// The viewer shows the page after this option as it is, in a window of its own.
inline constexpr const char* kViewerPageOption = "--page";

// The address "访问主页" opens, set by the build; empty when it set none.
std::string_view homepageAddress();

// The Help menu's commands and "关闭显示器". None keeps state between presses.
class HelpCommands {
public:
    // programFolder: where the viewer and the instructions live, no trailing slash.
    // companionImage: the viewer's executable, written there when it is missing; it must
    // outlive the commands.
    HelpCommands(FeedbackPort& feedback, DesktopPort& desktop, std::string programFolder,
                 std::string_view companionImage);

    // Starts the viewer beside the program, writing it there first when no file has its
    // name; one write per press, and a file already there is never replaced.
    void launchCompanion();
    // Opens the homepage address in the browser or, with none, the page beside the program
    // (or says it is missing).
    void visitHomepage();
    // Opens the instructions with their default program, or says they are missing.
    void openInstructions();
    // Both show the page in the viewer when no program of the desktop takes it, and say so
    // when the viewer cannot be started either.
    void monitorOff();

    // The homepage address; the build's unless changed here.
    void setHomepageAddress(std::string address) { homepage_ = std::move(address); }

private:
    void openBeside(const char* name, const char* title);
    // The viewer's path, written out first when no file has its name; empty when it cannot be.
    std::string companion();
    void showInViewer(const std::string& page, const char* title);

    FeedbackPort& feedback_;
    DesktopPort& desktop_;
    std::string folder_;
    std::string_view image_;
    std::string homepage_{homepageAddress()};
};

}  // namespace quorvel
