// Writes what the build makes from the table of commands: the manual pages' scdoc sources
// (their prose kept in data/man, the usage and options of each command filled in) and the
// bash and zsh completions. Run at build time only; never installed.

#include "Commands.h"
#include "LegacyCodePage.h"
#include "LegacyOption.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quorvel::cli;

// Text as scdoc reads it literally; a leading "-" would start a list.
std::string scd(const std::string& text) {
    // Escapes '*', '_' and '\\' everywhere, but '-' only as the first character: "-r_x" becomes
    // "\-r\_x".
    std::string out;
    for (const char c : text) {
        if (c == '*' || c == '_' || c == '\\' || (c == '-' && out.empty())) out += '\\';
        out += c;
    }
    return out;
}

std::string optionWords(const CommandOption& option) {
    // A short name comes first, followed by a comma. For example, "-n" and "--dry-run" give "-n,
    // --dry-run", and "--to" with value "FOLDER" and no short name gives "--to FOLDER".
    std::string words = option.shortName != nullptr ? std::string(option.shortName) + ", " : std::string();
    words += option.name;
    if (option.value != nullptr) words.append(" ").append(option.value);
    return words;
}

std::vector<std::string> pageWords() {
    std::vector<std::string> words;
    // One completion word per legacy code page, as its setting value, in the table's order.
    for (const auto page : quorvel::charset::kLegacyCodePages) words.emplace_back(quorvel::charset::settingValue(page));
    return words;
}

std::string joined(const std::vector<std::string>& words, const char* between) {
    std::string text;
    // The separator goes only between words: {"a", "b"} joined with " " gives "a b".
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

// groff breaks lines only at blanks, and joins lines with one: Chinese prose keeps the breaks
// of its source lines, which are short enough for a terminal of 80 columns.
void keepLineBreaks(std::string& page) {
    std::istringstream in(page);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A prose line is non-empty and does not start with '#', the heading mark.
    const auto prose = [](const std::string& line) { return !line.empty() && line[0] != '#'; };
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        const bool next = i + 1 < lines.size() && prose(lines[i]) && prose(lines[i + 1]) &&
                          (lines[i][0] == '\t') == (lines[i + 1][0] == '\t') && i > 0;
        out += next ? "++\n" : "\n";
    }
    page = out;
}

// "@USAGE insert@" and "@OPTIONS insert@" in the page's prose become the command's usage and
// its options; "@VERSION@" the version. A command the prose leaves out fails the build.
bool fillManual(std::string& page, const std::string& version) {
    // Replaces only the first occurrence and reports whether one was found.
    const auto replace = [&page](const std::string& marker, const std::string& text) {
        const std::size_t at = page.find(marker);
        if (at == std::string::npos) return false;
        page.replace(at, marker.size(), text);
        return true;
    };
    // Each turn replaces one @VERSION@, so every occurrence is replaced.
    while (replace("@VERSION@", version)) {
    }
    // Line breaks are fixed before the markers are filled, so the generated option text gets no
    // "++" added.
    keepLineBreaks(page);
    if (page.find("@USAGE ") == std::string::npos) return true;  // a page without commands
    for (const Command& command : commands()) {
        std::string options;
        for (const CommandOption& option : command.options) {
            // Each option is a bold line of its words, then its help on a tab-indented line, then
            // a blank line.
            options += "*" + scd(optionWords(option)) + "*\n\t" + scd(option.help);
            if (option.legacyPage) options += "；PAGE 为 " + scd(legacyPageChoices());
            options += "\n\n";
        }
        // Every command's list ends with -h, --help.
        options += "*-h, --help*\n\t显示本命令的帮助\n";
        // Only the first copy of each marker is replaced, so a marker written twice stays behind
        // and fails the check below.
        if (!replace(std::string("@USAGE ") + command.name + "@", "*quorvel-cli* " + scd(usageLine(command))) ||
            !replace(std::string("@OPTIONS ") + command.name + "@", options)) {
            std::fprintf(stderr, "quorvel-cli-docs: the manual page says nothing of '%s'\n", command.name);
            return false;
        }
    }
    // A leftover marker means a command name not in commands(), or a marker given twice.
    if (page.find("@USAGE ") != std::string::npos || page.find("@OPTIONS ") != std::string::npos) {
        std::fputs("quorvel-cli-docs: the manual page names a command the table does not have\n", stderr);
        return false;
    }
    return true;
}

// What a value is, for completing it.
enum class Value { None, Page, Folder, File, Other };

// A legacy-page option is Page whatever its value word. FOLDER, FILE and PATH choose file
// completion, and any other word completes nothing.
Value valueOf(const CommandOption& option) {
    if (option.value == nullptr) return Value::None;
    if (option.legacyPage) return Value::Page;
    const std::string word = option.value;
    if (word == "FOLDER") return Value::Folder;
    if (word == "FILE" || word == "PATH") return Value::File;
    return Value::Other;
}

std::string bashCompletion() {
    std::ostringstream out;
    std::vector<std::string> names;
    for (const Command& command : commands()) names.emplace_back(command.name);
    // help is offered as a command even though it is not in the table.
    names.emplace_back("help");
    out << "# bash completion for quorvel-cli, made from its table of commands.\n"
           "_quorvel_cli() {\n"
           "    local cur prev words cword\n"
           "    _init_completion || return\n"
           "    local commands='"
        << joined(names, " ")
        << "'\n"
           "    if [[ $cword -eq 1 ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$commands --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local options=''\n"
           "    case ${words[1]} in\n"
           "    help)\n"
           "        [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
           "        return\n"
           "        ;;\n";
    for (const Command& command : commands()) {
        // Each command's case holds an inner case on $prev that completes an option's value;
        // options that take no value add nothing there.
        out << "    " << command.name << ")\n        case $prev in\n";
        std::vector<std::string> words;
        for (const CommandOption& option : command.options) {
            if (option.shortName != nullptr) words.emplace_back(option.shortName);
            words.emplace_back(option.name);
            switch (valueOf(option)) {
            case Value::None: break;
            case Value::Page:
                out << "        " << option.name << ") COMPREPLY=($(compgen -W '" << joined(pageWords(), " ")
                    << "' -- \"$cur\")); return ;;\n";
                break;
            case Value::Folder: out << "        " << option.name << ") _filedir -d; return ;;\n"; break;
            case Value::File: out << "        " << option.name << ") _filedir; return ;;\n"; break;
            case Value::Other: out << "        " << option.name << ") return ;;\n"; break;
            }
        }
        words.emplace_back("-h");
        words.emplace_back("--help");
        out << "        esac\n        options='" << joined(words, " ") << "'\n";
        // A command without operands completes only options and returns, so the file completion at
        // the end never runs for it.
        if (command.operands == nullptr)
            out << "        [[ $cur == -* || -z $cur ]] && COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                   "        return\n";
        out << "        ;;\n";
    }
    // Commands with operands fall through to here: options after a '-', folders for scan, and
    // files for every other command.
    out << "    *) return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    elif [[ ${words[1]} == scan ]]; then\n"
           "        _filedir -d\n"
           "    else\n"
           "        _filedir\n"
           "    fi\n"
           "} &&\n"
           "    complete -F _quorvel_cli quorvel-cli\n";
    return out.str();
}

// Help text inside a zsh option spec: brackets and colons would end its parts.
std::string zshText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // A backslash keeps brackets, colons and backslashes from splitting the spec's parts.
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        // A single quote closes the quoted spec, adds an escaped quote and reopens it, because
        // each spec is written inside single quotes.
        if (c == '\'') {
            out += "'\\''";
            continue;
        }
        out += c;
    }
    return out;
}

std::string zshCompletion() {
    std::ostringstream out;
    out << "#compdef quorvel-cli\n# zsh completion for quorvel-cli, made from its table of commands.\n\n"
           "_quorvel_cli() {\n"
           "    local -a commands\n"
           "    commands=(\n";
    for (const Command& command : commands()) out << "        '" << command.name << ":" << zshText(command.help) << "'\n";
    out << "        'help:显示全部命令或一个命令的帮助'\n    )\n"
           "    if (( CURRENT == 2 )); then\n"
           "        _describe -t commands 'quorvel-cli command' commands\n"
           "        return\n"
           "    fi\n"
           "    local command=$words[2]\n"
           "    shift words\n"
           "    (( CURRENT-- ))\n"
           "    case $command in\n"
           "    help) (( CURRENT == 2 )) && _describe -t commands 'command' commands ;;\n";
    for (const Command& command : commands()) {
        // -s lets single-letter options be stacked.
        out << "    " << command.name << ")\n        _arguments -s";
        for (const CommandOption& option : command.options) {
            const std::string help = "[" + zshText(option.help) + "]";
            std::string value;
            switch (valueOf(option)) {
            case Value::None: break;
            case Value::Page: value = ":" + std::string(option.value) + ":(" + joined(pageWords(), " ") + ")"; break;
            case Value::Folder: value = ":" + std::string(option.value) + ":_files -/"; break;
            case Value::File: value = ":" + std::string(option.value) + ":_files"; break;
            case Value::Other: value = ":" + std::string(option.value) + ": "; break;
            }
            // A value-taking option without a short name is written as "--name=", so zsh accepts
            // its value either after '=' or as the next word.
            const std::string name = option.value != nullptr ? std::string(option.name) + "=" : std::string(option.name);
            // With a short name, the leading parenthesised list makes the two forms exclude each
            // other, and the brace list expands to one spec per form.
            if (option.shortName != nullptr)
                out << " \\\n            '(" << option.shortName << " " << option.name << ")'{" << option.shortName << ","
                    << option.name << "}'" << help << value << "'";
            else
                out << " \\\n            '" << name << help << value << "'";
        }
        out << " \\\n            '(-h --help)'{-h,--help}'[显示本命令的帮助]'";
        if (command.operands != nullptr) {
            // Only operands spelled exactly "FOLDER..." complete folders; any other operands
            // complete files.
            const bool folders = std::strcmp(command.operands, "FOLDER...") == 0;
            out << " \\\n            '*:" << zshText(command.operandHelp) << (folders ? ":_files -/'" : ":_files'");
        }
        out << "\n        ;;\n";
    }
    out << "    esac\n}\n\n_quorvel_cli \"$@\"\n";
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    // close() flushes the stream, so a failed final write also shows in the state checked here.
    if (!out) std::fprintf(stderr, "quorvel-cli-docs: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

// quorvel-cli-docs man TEMPLATE OUT VERSION | bash OUT | zsh OUT
int main(int argc, char** argv) {
    // With no first argument the word is empty, matches no mode, and the usage is printed.
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "man" && argc == 5) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream page;
        page << in.rdbuf();
        // A template that could not be opened leaves in in a failed state, and the run ends with
        // 1.
        if (!in) {
            std::fprintf(stderr, "quorvel-cli-docs: cannot read %s\n", argv[2]);
            return 1;
        }
        std::string text = page.str();
        // The output file is written only when every command's markers were filled.
        return fillManual(text, argv[4]) && writeFile(argv[3], text) ? 0 : 1;
    }
    // Each completion mode takes exactly one output path; any other argument count falls through
    // to the usage and exit 2.
    if (what == "bash" && argc == 3) return writeFile(argv[2], bashCompletion()) ? 0 : 1;
    if (what == "zsh" && argc == 3) return writeFile(argv[2], zshCompletion()) ? 0 : 1;
    std::fputs("usage: quorvel-cli-docs man TEMPLATE OUT VERSION | bash OUT | zsh OUT\n", stderr);
    return 2;
}
