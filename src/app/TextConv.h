#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

// The one place where the logic's byte strings meet Qt's QString. Texts are UTF-8; paths are
// the file system's bytes, which need not be valid UTF-8 and are only decoded for display.
namespace quorvel::textconv {

inline QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string bytes(const QString& s) { return s.toStdString(); }

// A path to show; bytes that are not UTF-8 show as replacement characters.
inline QString displayPath(std::string_view path) {
    return QFile::decodeName(QByteArray::fromRawData(path.data(), static_cast<qsizetype>(path.size())));
}

// A path Qt handed us (a dialog's answer) as the file system's bytes.
inline std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace quorvel::textconv
