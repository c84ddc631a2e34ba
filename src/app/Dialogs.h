#pragma once

#include "FeedbackPort.h"

#include <QString>
#include <string>

class QWidget;

namespace quorvel {

// The modal dialogs behind the FeedbackPort. The window owns one; a window test swaps in
// a scripted one so no dialog ever blocks it.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const std::string& text, MessageIcon icon, const std::string& title) = 0;
    virtual DialogAnswer askText(const std::string& prompt, const std::string& title) = 0;
    virtual bool askYesNo(const std::string& text, const std::string& title) = 0;
    virtual std::string browseFolder(const std::string& prompt, const std::string& startFolder) = 0;
    virtual DialogAnswer chooseFile(const std::string& filter, const std::string& startFolder) = 0;
    virtual bool previewRename(RenamePreview& preview) = 0;
};

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override;
    DialogAnswer askText(const std::string& prompt, const std::string& title) override;
    bool askYesNo(const std::string& text, const std::string& title) override;
    std::string browseFolder(const std::string& prompt, const std::string& startFolder) override;
    DialogAnswer chooseFile(const std::string& filter, const std::string& startFolder) override;
    bool previewRename(RenamePreview& preview) override;

private:
    QWidget* parent_;
};

// "文本文件（*.txt）|*.txt|歌词文件（*.lrc）|*.lrc" -> "文本文件（*.txt） (*.txt);;歌词文件（*.lrc） (*.lrc)"
QString qtFileFilter(const std::string& filter);

}  // namespace quorvel
