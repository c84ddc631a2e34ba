#pragma once

#include "Dialogs.h"

#include <deque>
#include <string>
#include <vector>

namespace quorvel::test {

// Answers the window's modal dialogs from queues and records what was asked.
class ScriptedDialogs : public Dialogs {
public:
    std::vector<std::string>* asked;
    std::deque<DialogAnswer> textAnswers, fileAnswers;
    std::deque<std::string> folderAnswers;

    explicit ScriptedDialogs(std::vector<std::string>* log) : asked(log) {}

    void showMessage(const std::string& text, MessageIcon, const std::string& title) override {
        asked->push_back("message:" + title + "|" + text);
    }
    DialogAnswer askText(const std::string& prompt, const std::string& title) override {
        asked->push_back("askText:" + title + "|" + prompt);
        return take(textAnswers, DialogAnswer{});
    }
    std::string browseFolder(const std::string& prompt) override {
        asked->push_back("browseFolder:" + prompt);
        return take(folderAnswers, std::string());
    }
    DialogAnswer chooseFile(const std::string& filter) override {
        asked->push_back("chooseFile:" + filter);
        return take(fileAnswers, DialogAnswer{});
    }

private:
    template <typename T>
    static T take(std::deque<T>& q, T fallback) {
        if (q.empty()) return fallback;
        T v = std::move(q.front());
        q.pop_front();
        return v;
    }
};

}  // namespace quorvel::test
