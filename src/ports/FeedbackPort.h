#pragma once

#include "BatchFailures.h"

#include <string>

namespace quorvel {

class RenamePreview;

enum class MessageIcon { None, Information };

// Answer of a modal dialog that can be confirmed or cancelled.
struct DialogAnswer {
    bool accepted = false;
    std::string text;
};

// How the logic reports to the user and asks the user. The window implements it; the tests
// use a recording fake, so no command needs a window to run.
class FeedbackPort {
public:
    virtual ~FeedbackPort() = default;

    // Replaces the status text; the details of the status before go with it.
    virtual void setStatus(const std::string& text) = 0;
    // More about the current status, shown on demand (the status line's tooltip).
    virtual void setStatusDetails(const std::string& text) = 0;
    // The files behind the closing status just written, for the user to look at and act on;
    // they go with that status when the next one replaces it.
    virtual void setStatusFailures(BatchFailures failures) { (void)failures; }
    virtual void showProgress(int total) = 0;
    virtual void stepProgress() = 0;
    virtual void hideProgress() = 0;
    virtual void showMessage(const std::string& text, MessageIcon icon, const std::string& title) = 0;
    virtual DialogAnswer askText(const std::string& prompt, const std::string& title) = 0;
    // A question box with 是/否; true for yes.
    virtual bool askYesNo(const std::string& text, const std::string& title) = 0;
    // The chosen folder's full path, or the empty text when cancelled. startFolder: where the
    // dialog opens; empty for the dialog's own choice.
    virtual std::string browseFolder(const std::string& prompt, const std::string& startFolder) = 0;
    // filter: description and pattern pairs, every item separated by '|'. startFolder: where
    // the dialog opens; empty for the dialog's own choice.
    virtual DialogAnswer chooseFile(const std::string& filter, const std::string& startFolder) = 0;
    // Shows a planned rename, where the user may change its choices; true to run it.
    virtual bool previewRename(RenamePreview& preview) = 0;
    // Runs the pending window events; other handlers may run nested inside this call.
    virtual void pumpEvents() = 0;
    // Lets the window paint and follow close requests, but runs no user command.
    virtual void updateDisplay() = 0;
    // A path as the user reads it in a text that names it (the path itself stays as it is).
    // The window decodes names in the legacy code page; elsewhere the bytes are the name.
    virtual std::string displayPath(const std::string& path) { return path; }
};

}  // namespace quorvel
