#pragma once

#include "DesktopPort.h"
#include "FileSystem.h"
#include "LegacyCodePage.h"

#include <string>
#include <string_view>
#include <vector>

// A list of files on the clipboard: as text/uri-list, which keeps every byte of a name, and
// as text for people and editors, which shows names as the window does.
namespace quorvel {

// Appends path as one line of a text/uri-list: "file://", the absolute path with every byte
// outside the letters, digits and -._~!$&'()*+,=:@/ percent-encoded (as file managers write
// them), then "\r\n". A relative path is taken inside workingFolder.
void appendFileUri(std::string& uriList, std::string_view path, std::string_view workingFolder);

// The local paths a text/uri-list names, in order, with the bytes its escapes give. Comments,
// other addresses (another host, another scheme) and malformed lines are left out.
std::vector<std::string> localPathsOfUriList(std::string_view uriList);

// The entry a pasted text line stands for. A line that names a file as written, or that the
// legacy code pages cannot change (ASCII, not UTF-8), is taken as written. Otherwise each
// page is tried, the named one first: the line's folders and name as written where they
// exist, else encoded in that page (a name from an old disk, shown decoded). When exactly
// one page leads to an existing file, that path; else the line as written.
std::string pastedPath(const std::string& line, FileSystem& files, charset::LegacyCodePage named);

}  // namespace quorvel
