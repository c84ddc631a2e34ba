#include "Commands.h"
#include "LegacyOption.h"

#include <cstdio>

namespace quorvel::cli {

namespace {

constexpr const char* kLegacyHelp = "the code page of older files and tags that are not Unicode (default gb18030)";

constexpr CommandOption kInsertOptions[] = {
    {"--end", nullptr, "insert at the end of each file instead of its beginning"},
    {"--as-typed", nullptr, "insert the text's own bytes, not fitted to each file's encoding and line breaks"},
    {"--legacy-encoding", "PAGE", kLegacyHelp, OptionUse::Optional, true},
    {"--dry-run", nullptr, "change nothing; print each file's encoding and line break"},
    {"--text", "TEXT", "the text to insert", OptionUse::OneOf},
    {"--text-file", "FILE", "the file that holds the text to insert (a regular file or a pipe, at most 64 MiB)",
     OptionUse::OneOf},
};

constexpr CommandOption kTagsOptions[] = {
    {"--legacy-encoding", "PAGE", kLegacyHelp, OptionUse::Optional, true},
};

constexpr CommandOption kScanOptions[] = {
    {"--pattern", "PATTERN", "the names to list, as 添加目录 takes them (default *.txt)"},
};

constexpr CommandOption kRenameOptions[] = {
    {"--to", "FOLDER", "the folder the files move into", OptionUse::Required},
    {"--dry-run", nullptr, "move nothing; print what would be moved"},
    {"--replace-forbidden", nullptr, "give characters a file name may not hold their full-width look-alikes"},
    {"--no-lyrics", nullptr, "leave the lyric files beside the songs where they are"},
    {"--legacy-encoding", "PAGE", kLegacyHelp, OptionUse::Optional, true},
};

constexpr CommandOption kRecoveryOptions[] = {
    {"--forget", "PATH", "drop the kept entries for that file"},
};

constexpr CommandOption kUndoOptions[] = {
    {"--dry-run", nullptr, "change nothing; print what would be taken back"},
};

constexpr Command kCommands[] = {
    {"insert", "insert a text at the beginning or the end of each file, in place", kInsertOptions, "FILE...",
     "the files to insert into", runInsert},
    {"tags", "print each file's tag summary", kTagsOptions, "FILE...", "the files to read", runTags},
    {"scan", "print the files 添加目录 would add from each folder", kScanOptions, "FOLDER...",
     "the folders to scan", runScan},
    {"rename", "move MP3 files into a folder under the names their tags give", kRenameOptions, "FILE...",
     "the songs to move", runRename},
    {"recovery", "list the entries recovery kept: files it could not settle, damaged journals", kRecoveryOptions, nullptr, nullptr,
     runRecovery},
    {"history", "list the last 20 batches, newest first", {}, nullptr, nullptr, runHistory},
    {"undo", "take back the newest batch not yet undone", kUndoOptions, nullptr, nullptr, runUndo},
};

std::string valueText(const CommandOption& option) {
    return option.legacyPage ? legacyPageChoices() : std::string(option.value);
}

std::string written(const CommandOption& option) {
    std::string text = option.name;
    if (option.value != nullptr) text.append(" ").append(valueText(option));
    return text;
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

std::string usageLine(const Command& command) {
    std::string line = command.name;
    const std::span<const CommandOption> options = command.options;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const CommandOption& option = options[i];
        switch (option.use) {
        case OptionUse::Optional: line.append(" [").append(written(option)).append("]"); break;
        case OptionUse::Required: line.append(" ").append(written(option)); break;
        case OptionUse::OneOf:
            line.append(" (").append(written(option));
            while (i + 1 < options.size() && options[i + 1].use == OptionUse::OneOf)
                line.append(" | ").append(written(options[++i]));
            line.append(")");
            break;
        }
    }
    if (command.operands != nullptr) line.append(" [--] ").append(command.operands);
    return line;
}

void printUsage() {
    bool first = true;
    for (const Command& command : kCommands) {
        std::fprintf(stderr, "%s quorvel-cli %s\n", first ? "usage:" : "      ", usageLine(command).c_str());
        first = false;
    }
}

}  // namespace quorvel::cli
