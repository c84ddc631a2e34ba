#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "LegacyCodePage.h"
#include "Utf8.h"

#include <optional>
#include <string>
#include <string_view>

// The one place where the logic's byte strings meet Qt's QString. Texts are UTF-8; paths are
// the file system's bytes, which need not be valid UTF-8 and are only decoded for display.
namespace quorvel::textconv {

inline QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string bytes(const QString& s) { return s.toStdString(); }

// The legacy code page names are shown in (the program-wide setting, kept in step by the window).
inline charset::LegacyCodePage& displayCodePage() {
    static charset::LegacyCodePage page = charset::kDefaultLegacyCodePage;
    return page;
}

// A path to show. Names copied from old Windows disks are bytes in the legacy code page:
// each path component that is not UTF-8 shows decoded from it when the whole component
// decodes; other bytes that are not UTF-8 show as replacement characters. The path
// itself is never changed.
inline QString displayPath(std::string_view path) {
    if (charset::isValidUtf8(path)) return text(path);
    QString shown;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        std::optional<std::string> decoded;
        if (!charset::isValidUtf8(part)) decoded = charset::decodeStrict(displayCodePage(), part);
        shown += decoded ? text(*decoded)
                         : QFile::decodeName(QByteArray::fromRawData(part.data(), static_cast<qsizetype>(part.size())));
        if (end < path.size()) shown += QLatin1Char('/');
        start = end + 1;
    }
    return shown;
}

// The same as UTF-8, for texts that name a path among other words.
inline std::string displayPathText(const std::string& path) {
    return charset::isValidUtf8(path) ? path : bytes(displayPath(path));
}

// A path Qt handed us (a dialog's answer) as the file system's bytes.
inline std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace quorvel::textconv
