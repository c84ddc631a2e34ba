#pragma once

#include "FeedbackPort.h"
#include "RenamePreview.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// Records every call as one line ("status:加入完成！", "show:3", "step", "hide", ...) and
// answers dialogs from scripted queues. onPump runs inside pumpEvents, as a nested handler
// of the real window would.
class RecordingFeedback : public FeedbackPort {
public:
    std::vector<std::string> calls;
    std::deque<DialogAnswer> askTextAnswers;
    std::deque<std::string> browseFolderAnswers;
    std::deque<DialogAnswer> chooseFileAnswers;
    std::deque<bool> yesNoAnswers;
    std::function<void()> onPump;
    int pumps = 0;

    void setStatus(const std::string& text) override { calls.push_back("status:" + text); }
    void setStatusDetails(const std::string& text) override { calls.push_back("details:" + text); }
    // Kept apart from calls: the details already name the files.
    void setStatusFailures(BatchFailures failures) override { handedOver = std::move(failures); }
    BatchFailures handedOver;
    void showProgress(int total) override { calls.push_back("show:" + std::to_string(total)); }
    void stepProgress() override { calls.push_back("step"); }
    void hideProgress() override { calls.push_back("hide"); }
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override {
        calls.push_back("message:" + title + "|" + text + (icon == MessageIcon::Information ? "|info" : ""));
    }
    DialogAnswer askText(const std::string& prompt, const std::string& title) override {
        calls.push_back("askText:" + title + "|" + prompt);
        return pop(askTextAnswers, DialogAnswer{});
    }
    bool askYesNo(const std::string& text, const std::string& title) override {
        calls.push_back("askYesNo:" + title + "|" + text);
        return pop(yesNoAnswers, false);
    }
    // Where each folder dialog was to open, apart from calls.
    std::vector<std::string> browseFolderStarts;
    std::string browseFolder(const std::string& prompt, const std::string& startFolder) override {
        calls.push_back("browseFolder:" + prompt);
        browseFolderStarts.push_back(startFolder);
        return pop(browseFolderAnswers, std::string());
    }
    DialogAnswer chooseFile(const std::string& filter, const std::string& startFolder) override {
        calls.push_back("chooseFile:" + filter + (startFolder.empty() ? "" : "|" + startFolder));
        return pop(chooseFileAnswers, DialogAnswer{});
    }
    // The rename preview's answer: whether to run, and the choices made before.
    struct PreviewAnswer {
        bool run = false;
        std::optional<RenameChoices> choose;
    };
    std::deque<PreviewAnswer> previewAnswers;
    // The lines of each preview as it opened and after each choice.
    std::vector<std::vector<RenameOutcome>> previewed;
    bool previewRename(RenamePreview& preview) override {
        calls.push_back("previewRename");
        const PreviewAnswer answer = pop(previewAnswers, PreviewAnswer{});
        previewed.push_back(preview.lines());
        if (answer.choose) {
            preview.choose(*answer.choose);
            previewed.push_back(preview.lines());
        }
        return answer.run;
    }
    void pumpEvents() override {
        ++pumps;
        if (onPump) onPump();
    }
    // Counted apart from pumps: no user command may run here.
    void updateDisplay() override { ++displayUpdates; }
    int displayUpdates = 0;

    // The last status text, or the empty text when none was written.
    std::string lastStatus() const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind("status:", 0) == 0) return it->substr(7);
        return {};
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call ? 1 : 0;
        return n;
    }

private:
    template <typename T>
    static T pop(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

}  // namespace quorvel::test
