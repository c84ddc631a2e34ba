/*
 * Holds the terminal commands as a constant table of words, help lines, option rows and run
 * functions, and builds the usage text from it. findCommand matches a word exactly against the
 * table, and printUsage writes either every command's line or one command's line. The order of the
 * option rows matters: usageLine writes them in that order and groups adjacent OneOf rows into a
 * single alternative.
 */
#include "Commands.h"
#include "LegacyOption.h"

#include <cstdio>

namespace quorvel::cli {

namespace {

// Shared by every --legacy-encoding row; those rows set legacyPage, so their usage lists the page
// words, not "PAGE".
constexpr const char* kLegacyHelp = "不是 Unicode 的旧文件和标签所用的编码（默认 gb18030）";

// --text and --text-file sit next to each other as OneOf, which usageLine writes as "(--text TEXT
// | --text-file FILE)".
constexpr CommandOption kInsertOptions[] = {
    {"--end", nullptr, "从每个文件的结尾加入，而不是开头"},
    {"--as-typed", nullptr, "原样写入文字的字节，不按各文件的编码和换行转换"},
    {"--legacy-encoding", "PAGE", kLegacyHelp, OptionUse::Optional, true},
    {"--dry-run", nullptr, "不改动任何文件；列出每个文件的编码和换行"},
    {"--text", "TEXT", "要加入的文字", OptionUse::OneOf},
    {"--text-file", "FILE", "存有要加入的文字的文件（普通文件或管道，至多 64 MiB）", OptionUse::OneOf},
    kFilesFromRow,
    kNullRow,
    kZeroRow,
};

constexpr CommandOption kTagsOptions[] = {
    {"--legacy-encoding", "PAGE", kLegacyHelp, OptionUse::Optional, true},
    kFilesFromRow,
    kNullRow,
    kZeroRow,
};

constexpr CommandOption kScanOptions[] = {
    {"--pattern", "PATTERN", "要列出的文件名，写法同“添加目录”（默认 *.txt）"},
    kFilesFromRow,
    kNullRow,
    kZeroRow,
};

constexpr CommandOption kRenameOptions[] = {
    {"--to", "FOLDER", "文件移入的文件夹", OptionUse::Required},
    {"--dry-run", nullptr, "不移动任何文件；列出会怎样更名"},
    {"--replace-forbidden", nullptr, "把文件名不允许的字符换成全角的同形字符，去掉控制字符"},
    {"--no-lyrics", nullptr, "歌曲旁的歌词文件留在原处"},
    {"--legacy-encoding", "PAGE", kLegacyHelp, OptionUse::Optional, true},
    kFilesFromRow,
    kNullRow,
    kZeroRow,
};

constexpr CommandOption kCopyOptions[] = {
    {"--to", "FOLDER", "文件复制到的文件夹", OptionUse::Required},
    {"--dry-run", nullptr, "不复制任何文件；列出会怎样复制"},
    kFilesFromRow,
    kNullRow,
    kZeroRow,
};

constexpr CommandOption kMoveOptions[] = {
    {"--to", "FOLDER", "文件移入的文件夹", OptionUse::Required},
    {"--dry-run", nullptr, "不移动任何文件；列出会怎样移动"},
    kFilesFromRow,
    kNullRow,
    kZeroRow,
};

constexpr CommandOption kDeleteOptions[] = {
    {"--permanent", nullptr, "所在磁盘没有可用回收站的文件永久删除（其余文件照样放入回收站）"},
    {"--dry-run", nullptr, "不删除任何文件；列出每个文件会放入回收站还是永久删除"},
    kFilesFromRow,
    kNullRow,
    kZeroRow,
};

// The commands below take no paths, so they carry only the -z row and no operands: their usage has
// no "[--]" part.
constexpr CommandOption kRecoveryOptions[] = {
    {"--forget", "PATH", "删除该文件的保留记录"},
    kZeroRow,
};

constexpr CommandOption kHistoryOptions[] = {
    kZeroRow,
};

constexpr CommandOption kUndoOptions[] = {
    {"--dry-run", nullptr, "不改动任何文件；列出会撤销什么"},
    kZeroRow,
};

// The usage lists the commands in this order, and findCommand returns the first one whose word
// matches.
constexpr Command kCommands[] = {
    {"insert", "在每个文件的开头或结尾原地加入一段文字", kInsertOptions, "FILE...", "要加入内容的文件", runInsert},
    {"tags", "列出每个文件的标签摘要", kTagsOptions, "FILE...", "要读取标签的文件", runTags},
    {"scan", "列出“添加目录”会从每个文件夹加入的文件", kScanOptions, "FOLDER...", "要扫描的文件夹", runScan},
    {"rename", "按标签给的名字把 MP3 文件移入一个文件夹", kRenameOptions, "FILE...", "要更名的歌曲", runRename},
    {"copy", "把文件复制到一个文件夹，从不覆盖已有的文件", kCopyOptions, "FILE...", "要复制的文件", runCopy},
    {"move", "把文件移动到一个文件夹，从不覆盖已有的文件", kMoveOptions, "FILE...", "要移动的文件", runMove},
    {"delete", "把文件放入回收站", kDeleteOptions, "FILE...", "要删除的文件", runDelete},
    {"recovery", "列出恢复时保留的记录：未能处理的文件、损坏的日志", kRecoveryOptions, nullptr, nullptr,
     runRecovery},
    {"history", "列出最近 20 批操作，最新的在前", kHistoryOptions, nullptr, nullptr, runHistory},
    {"undo", "撤销最近一批尚未撤销的操作", kUndoOptions, nullptr, nullptr, runUndo},
};

// A legacy-page option shows the choices legacyPageChoices gives; any other shows its own value
// word.
std::string valueText(const CommandOption& option) {
    return option.legacyPage ? legacyPageChoices() : std::string(option.value);
}

// The short form wins when there is one: kZeroRow is written "-z". A flag has no value and is
// written alone; "--to" becomes "--to FOLDER".
std::string written(const CommandOption& option) {
    std::string text = option.shortName != nullptr ? option.shortName : option.name;
    if (option.value != nullptr) text.append(" ").append(valueText(option));
    return text;
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

const Command* findCommand(std::string_view word) {
    for (const Command& command : kCommands)
        if (word == command.name) return &command;
    return nullptr;
}

// For copy this gives "copy --to FOLDER [--dry-run] [--files-from FILE] [-0] [-z] [--] FILE...".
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
            // Every OneOf row that follows is taken into the same group, so two separate
            // alternatives need a row of another use between them.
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
        // The first line starts with "usage:" and the later ones with six spaces of the same
        // width, so the command names line up.
        std::fprintf(stderr, "%s quorvel-cli %s\n", first ? "usage:" : "      ", usageLine(command).c_str());
        first = false;
    }
    std::fputs("       quorvel-cli help [COMMAND] | --help | --version\n", stderr);
}

void printUsage(const char* name) {
    const Command* command = findCommand(name);
    // An unknown word gets the whole usage rather than nothing.
    if (command == nullptr) return printUsage();
    std::fprintf(stderr, "usage: quorvel-cli %s\n", usageLine(*command).c_str());
    // Points to the full help of the command just named.
    std::fprintf(stderr, "详见：quorvel-cli help %s\n", command->name);
}

}  // namespace quorvel::cli
