#include "IniFile.h"

#include "Fd.h"
#include "FileIo.h"
#include "FileOps.h"
#include "Temporaries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// A line's role: a section header (name set), a key line (key set), or anything else.
struct Line {
    std::string_view text;  // without its "\n"
    bool header = false;
    std::string_view name;  // header: the section's name; key line: the key
};

std::vector<Line> parse(std::string_view content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        Line line{content.substr(start, end - start), false, {}};
        std::string_view t = trimmed(line.text);
        if (lines.empty() && t.starts_with(kBom)) t = trimmed(t.substr(kBom.size()));
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            line.header = true;
            line.name = trimmed(t.substr(1, t.size() - 2));
        } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
            if (const auto eq = t.find('='); eq != std::string_view::npos) line.name = trimmed(t.substr(0, eq));
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The settings file is read only when it is a regular file of modest size: a FIFO or a
// device there would hang or exhaust the program at every start.
bool readAll(const std::string& path, std::string& content, int& error) {
    error = readSmallFile(path, kMaxSettingsBytes, content);
    return error == 0;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

int makeFolders(const std::string& folder) {
    fileio::Status st;
    const int err = fileio::statusAt(fileio::kWorkingFolder, folder, st, true);
    if (err == 0) return st.isFolder() ? 0 : ENOTDIR;
    if (err != ENOENT) return err;
    if (int upErr = makeFolders(folderOf(folder))) return upErr;
    const int made = fileio::makeFolderAt(fileio::kWorkingFolder, folder, 0755);
    return made == EEXIST ? 0 : made;
}

// Gives the unnamed file on fd a free temporary name beside path, through /proc.
int nameUnnamed(int fd, const std::string& path, std::string& temporary) {
    int err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = namedTemporary(folderOf(path));
        if ((err = fileio::nameUnnamed(fd, fileio::kWorkingFolder, temporary)) != EEXIST) break;
    }
    if (err != 0) temporary.clear();
    return err;
}

// Writes content to a temporary file beside path and renames it over path. The file stays
// unnamed while it is written; its temporary name (only for the instant before the rename,
// or throughout where the file system has no unnamed files) tells this process as its
// maker, so a later start removes it should a kill leave it.
int replaceFile(const std::string& path, std::string_view content, mode_t mode, const IniTuning& tuning) {
    std::string temporary;
    fileio::Fd fd;
    if (fileio::unnamedFilesWork()) {
        const int err = fileio::openPath(folderOf(path), O_TMPFILE | O_WRONLY, fd, mode);
        if (err != 0 && err != EOPNOTSUPP && err != EISDIR && err != EINVAL && err != ENOSYS) return err;
    }
    const bool unnamed = fd.isOpen();
    if (!unnamed) {
        for (int attempt = 0; attempt < 100 && !fd.isOpen(); ++attempt) {
            temporary = namedTemporary(folderOf(path));
            const int err = fileio::openPath(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, fd, mode);
            if (err != 0 && err != EEXIST) return err;
        }
        if (!fd.isOpen()) return EEXIST;
    }
    int err = fileio::writeAll(fd.get(), {content}, 0, tuning.hooks);
    if (err == 0) err = fileio::setMode(fd.get(), mode);
    if (err == 0) err = fileio::syncAll(fd.get());
    if (err == 0 && unnamed) err = nameUnnamed(fd.get(), path, temporary);
    if (const int closeErr = fd.close(); err == 0) err = closeErr;
    if (err == 0 && tuning.beforeRename) tuning.beforeRename();
    if (err == 0) err = fileio::renameAt(fileio::kWorkingFolder, temporary, fileio::kWorkingFolder, path);
    if (err != 0 && !temporary.empty()) (void)fileio::removeAt(fileio::kWorkingFolder, temporary);
    return err;
}

}  // namespace

std::string settingsFilePath(const std::string& programDir, const std::string& userConfigDir) {
    const std::string besideProgram = programDir + "/Quorvel.ini";
    if (fileio::mayAccess(besideProgram, F_OK) == 0 || fileio::mayAccess(programDir, W_OK) == 0) return besideProgram;
    return userConfigDir + "/Quorvel.ini";
}

std::string readIniValue(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& fallback) {
    std::string content;
    int error = 0;
    // A file that is not a regular one of modest size counts as missing.
    if (!readAll(path, content, error)) return fallback;
    bool inSection = false;
    for (const Line& line : parse(content)) {
        if (line.header) {
            inSection = line.name == section;
        } else if (inSection && !line.name.empty() && line.name == key) {
            std::string_view t = trimmed(line.text);
            return std::string(trimmed(t.substr(t.find('=') + 1)));
        }
    }
    return fallback;
}

int writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                  const std::string& value) {
    return writeIniValue(path, section, key, value, IniTuning{});
}

int readSmallFile(const std::string& path, std::size_t limit, std::string& content) {
    content.clear();
    fileio::Fd fd;
    if (int err = fileio::openPath(path, O_RDONLY | O_NONBLOCK, fd)) return err;
    fileio::Status st;
    int err = fileio::statusOf(fd.get(), st);
    if (err == 0 && !st.isFile()) err = EINVAL;
    if (err == 0 && st.size > limit) err = EFBIG;
    char buffer[16384];
    while (err == 0) {
        std::size_t got = 0;
        if ((err = fileio::readUpTo(fd.get(), buffer, sizeof buffer, content.size(), got)) != 0 || got == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (content.size() + got > limit) err = EFBIG;
        else content.append(buffer, got);
    }
    if (err != 0) content.clear();
    return err;
}

int writeIniValue(const std::string& givenPath, const std::string& section, const std::string& key,
                  const std::string& value, const IniTuning& tuning) {
    // Renaming over a link would replace the link and leave the file it names stale.
    const std::string path = fileio::resolvedPath(givenPath);
    std::string content;
    int error = 0;
    mode_t mode = 0644;
    if (readAll(path, content, error)) {
        fileio::Status st;
        if (fileio::statusAt(fileio::kWorkingFolder, path, st, true) == 0) mode = st.mode & 07777;
    } else if (error != ENOENT) {
        return error;
    } else if (int err = makeFolders(folderOf(path))) {
        return err;
    }
    // A file written on Windows keeps its line ends: its lines end in "\r" here.
    const std::string cr = content.find("\r\n") != std::string::npos ? "\r" : "";
    const std::string keyLine = key + "=" + value + cr;

    const std::vector<Line> lines = parse(content);
    std::vector<std::string> out;
    out.reserve(lines.size() + 2);
    for (const Line& line : lines) out.emplace_back(line.text);

    std::size_t header = 0;
    while (header < lines.size() && !(lines[header].header && lines[header].name == section)) ++header;
    if (header == lines.size()) {
        out.push_back("[" + section + "]" + cr);
        out.push_back(keyLine);
    } else {
        std::size_t end = header + 1;  // one past the section's last line
        std::size_t lastFilled = header;
        bool replaced = false;
        for (; end < lines.size() && !lines[end].header; ++end) {
            if (!replaced && lines[end].name == key) {
                out[end] = keyLine;
                replaced = true;
            }
            if (!trimmed(lines[end].text).empty()) lastFilled = end;
        }
        if (!replaced) out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), keyLine);
    }
    std::string joined;
    for (const std::string& line : out) {
        joined += line;
        joined += '\n';
    }
    return replaceFile(path, joined, mode, tuning);
}

}  // namespace quorvel
