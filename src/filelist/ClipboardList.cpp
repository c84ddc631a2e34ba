/*
 * Converts between file paths and the text/uri-list clipboard format, and maps pasted text lines
 * back to paths on disk. Encoding percent-escapes every byte outside a fixed kept set; decoding
 * accepts only local file addresses and rejects escapes that would yield a NUL or slash. For a
 * pasted UTF-8 line that names no file, resolvedIn re-encodes each missing non-ASCII part in one
 * legacy code page, and pastedPath keeps the result only when exactly one distinct path is found.
 */
#include "ClipboardList.h"

#include "Utf8.h"

#include <algorithm>
#include <optional>

namespace quorvel {

namespace {

// The bytes an address carries as they are: letters, digits and -._~!$&'()*+,=:@/.
struct KeptInUri {
    // Filled at compile time; every byte left false here is percent-encoded.
    bool kept[256] = {};
    constexpr KeptInUri() {
        for (int c = 'a'; c <= 'z'; ++c) kept[c] = kept[c - 'a' + 'A'] = true;
        for (int c = '0'; c <= '9'; ++c) kept[c] = true;
        for (const char c : std::string_view("-._~!$&'()*+,=:@/")) kept[static_cast<unsigned char>(c)] = true;
    }
};
constexpr KeptInUri kKeptInUri;

void appendEncoded(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A run of bytes kept as they are goes in one piece.
        std::size_t run = i;
        while (run < bytes.size() && kKeptInUri.kept[static_cast<unsigned char>(bytes[run])]) ++run;
        out.append(bytes.data() + i, run - i);
        if (run == bytes.size()) break;
        const auto c = static_cast<unsigned char>(bytes[run]);
        // Each other byte becomes '%' and two upper-case hex digits: a space gives "%20", byte
        // 0xE4 gives "%E4".
        const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
        out.append(escaped, 3);
        i = run + 1;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// prefix: in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
               return lower == (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
           });
}

// The path of one "file:" address, or nothing when the line is not a local file's address.
std::optional<std::string> localPathOf(std::string_view line) {
    if (!startsWithNoCase(line, "file:")) return std::nullopt;
    std::string_view rest = line.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        const bool local = host.empty() || (host.size() == 9 && startsWithNoCase(host, "localhost"));
        if (!local) return std::nullopt;
        rest.remove_prefix(slash);
    }
    // Also rejects "file:x", whose path is not absolute; "file:/x" passes with no host part.
    if (!rest.starts_with('/')) return std::nullopt;
    // A query or a fragment is no part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both hex digits must lie inside rest: a trailing "%4" or a "%G1" makes the whole line
        // unusable.
        const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        if (low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        // No file name holds a NUL or a "/".
        if (byte == '\0' || byte == '/') return std::nullopt;
        path += byte;
        i += 2;
    }
    return path;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The line's path with each part that does not exist as written taken in page instead;
// nothing when a part exists in neither form.
std::optional<std::string> resolvedIn(charset::LegacyCodePage page, const std::string& line, FileSystem& files) {
    std::string resolved;
    resolved.reserve(line.size());
    // Splits at '/' with <= so the final part is visited; a leading '/' yields an empty first
    // part, which is copied as ASCII before the root slash is added.
    for (std::size_t start = 0; start <= line.size();) {
        std::size_t end = line.find('/', start);
        if (end == std::string::npos) end = line.size();
        const std::string_view part(line.data() + start, end - start);
        // Only a non-ASCII part missing as written is re-encoded, and the check uses the path
        // built so far, so earlier parts may already be in their encoded form.
        if (!isAscii(part) && !files.exists(resolved + std::string(part))) {
            const std::optional<std::string> encoded = charset::encode(page, part);
            // Fails when the page cannot encode the part, encodes it to the same bytes, or leads
            // to no existing entry.
            if (!encoded || *encoded == part || !files.exists(resolved + *encoded)) return std::nullopt;
            resolved += *encoded;
        } else {
            resolved += part;
        }
        if (end < line.size()) resolved += '/';
        start = end + 1;
    }
    // ASCII parts were never checked one by one; this final test covers the whole path.
    if (!files.exists(resolved)) return std::nullopt;
    return resolved;
}

}  // namespace

void appendFileUri(std::string& uriList, std::string_view path, std::string_view workingFolder) {
    uriList += "file://";
    if (!path.starts_with('/')) {
        appendEncoded(uriList, workingFolder);
        if (!workingFolder.ends_with('/')) uriList += '/';
    }
    appendEncoded(uriList, path);
    uriList += "\r\n";
}

std::vector<std::string> localPathsOfUriList(std::string_view uriList) {
    std::vector<std::string> paths;
    for (std::size_t start = 0; start < uriList.size();) {
        std::size_t end = uriList.find('\n', start);
        if (end == std::string_view::npos) end = uriList.size();
        std::string_view line = uriList.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Lines starting with '#' are comments in this format; empty lines carry nothing.
        if (line.empty() || line.front() == '#') continue;
        if (std::optional<std::string> path = localPathOf(line)) paths.push_back(std::move(*path));
    }
    return paths;
}

std::string pastedPath(const std::string& line, FileSystem& files, charset::LegacyCodePage named) {
    if (isAscii(line) || !charset::isValidUtf8(line) || files.exists(line)) return line;
    std::vector<std::string> found;
    const auto tryPage = [&](charset::LegacyCodePage page) {
        std::optional<std::string> path = resolvedIn(page, line, files);
        // Two pages that lead to the same path count once, so they do not make the answer
        // ambiguous.
        if (path && std::find(found.begin(), found.end(), *path) == found.end()) found.push_back(std::move(*path));
    };
    tryPage(named);
    for (const charset::LegacyCodePage page : charset::kLegacyCodePages)
        if (page != named) tryPage(page);
    // Zero or several distinct paths leave the line unchanged.
    return found.size() == 1 ? found.front() : line;
}

}  // namespace quorvel
