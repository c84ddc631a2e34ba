#pragma once

#include "Dialogs.h"
#include "RecordingFeedback.h"

namespace quorvel::test {

// The window's modal dialogs answered by a recording fake, so a window test scripts them
// the same way a core test does and no dialog ever blocks.
class ScriptedDialogs : public Dialogs {
public:
    explicit ScriptedDialogs(RecordingFeedback& script) : script_(script) {}

    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override {
        script_.showMessage(text, icon, title);
    }
    DialogAnswer askText(const std::string& prompt, const std::string& title) override {
        return script_.askText(prompt, title);
    }
    bool askYesNo(const std::string& text, const std::string& title) override { return script_.askYesNo(text, title); }
    std::string browseFolder(const std::string& prompt, const std::string& startFolder) override {
        return script_.browseFolder(prompt, startFolder);
    }
    DialogAnswer chooseFile(const std::string& filter, const std::string& startFolder) override {
        return script_.chooseFile(filter, startFolder);
    }
    bool previewRename(RenamePreview& preview) override { return script_.previewRename(preview); }

private:
    RecordingFeedback& script_;
};

}  // namespace quorvel::test
