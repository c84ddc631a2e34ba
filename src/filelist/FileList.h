#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Told after every change of a FileList, so a view can follow it. Calls arrive once per
// operation; a view that wants to stay cheap over a million changes should coalesce them.
class FileListObserver {
public:
    virtual ~FileListObserver() = default;
    virtual void entriesAppended(int first, int last) = 0;
    virtual void entryRemoved(int index) = 0;
    virtual void listCleared() = 0;
    // Text or check mark of one entry changed.
    virtual void entryChanged(int index) = 0;
};

// The ordered list of paths the commands work on. Paths are byte strings kept exactly as
// added. Every index outside 0..count-1 is tolerated: reads give the empty text and no
// tick, writes change nothing, so loops that pump events survive a list shrunk under them.
class FileList {
public:
    int count() const { return static_cast<int>(entries_.size()); }
    const std::string& textAt(int index) const;
    void setTextAt(int index, std::string text);
    void append(std::string text);
    void removeAt(int index);
    void clear();
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);
    // Walks the whole list; no running total is kept.
    int checkedCount() const;

    int currentIndex() const { return current_; }
    // Only the list view calls this, when the user moves the highlight.
    void setCurrentIndex(int index);

    void setObserver(FileListObserver* observer) { observer_ = observer; }

private:
    struct Entry {
        std::string text;
        bool checked = false;
    };
    bool inRange(int index) const { return index >= 0 && index < count(); }

    std::vector<Entry> entries_;
    int current_ = -1;
    FileListObserver* observer_ = nullptr;
};

// "3./home/a.txt": the 1-based number of the current entry, a dot and its path.
std::string currentEntryStatus(const FileList& list);

// Gives every entry the state of the select-all box.
void setAllChecked(FileList& list, bool checked);

}  // namespace quorvel
