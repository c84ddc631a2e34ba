#pragma once

#include "FeedbackPort.h"

#include <string>

namespace quorvel::cli {

// The FeedbackPort of a command run from a terminal: no window and nobody to ask (the
// commands take what a dialog would give as arguments). The last status is kept for stdout,
// with the files behind it.
class TerminalFeedback : public FeedbackPort {
public:
    std::string status;
    BatchFailures failures;

    void setStatus(const std::string& text) override {
        status = text;
        failures = {};
    }
    void setStatusFailures(BatchFailures given) override { failures = std::move(given); }
    void setStatusDetails(const std::string&) override {}
    void showProgress(int) override {}
    void stepProgress() override {}
    void hideProgress() override {}
    void showMessage(const std::string&, MessageIcon, const std::string&) override {}
    DialogAnswer askText(const std::string&, const std::string&) override { return {}; }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::string browseFolder(const std::string&, const std::string&) override { return {}; }
    DialogAnswer chooseFile(const std::string&, const std::string&) override { return {}; }
    bool previewRename(RenamePreview&) override { return false; }
    void pumpEvents() override {}
    void updateDisplay() override {}
};

}  // namespace quorvel::cli
