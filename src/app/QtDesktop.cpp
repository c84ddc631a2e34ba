// GIO first: one of its headers names a field "signals", which Qt defines as a macro.
#include <gio/gio.h>

#include "QtDesktop.h"

#include "TextConv.h"
#include "Trash.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <sys/stat.h>

// Last: Xlib defines macros (None, Status, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cerrno>
#include <memory>

namespace quorvel {

namespace {

struct GObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GFree {
    void operator()(char* p) const { g_free(p); }
};
using FilePtr = std::unique_ptr<GFile, GObjectUnref>;
using AppPtr = std::unique_ptr<GAppInfo, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using CharPtr = std::unique_ptr<char, GFree>;

bool launchDefaultForUri(const char* uri) {
    GError* raw = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &raw);
    ErrorPtr error(raw);
    return ok;
}

bool launchDefaultForPath(const std::string& path) {
    CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri && launchDefaultForUri(uri.get());
}

}  // namespace

std::string localPathsOfUriList(const std::string& uriList) {
    std::string paths;
    for (const std::string& path : localPathListOfUriList(uriList)) {
        if (!paths.empty()) paths += '\n';
        paths += path;
    }
    return paths;
}

std::vector<std::string> localPathListOfUriList(const std::string& uriList) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < uriList.size()) {
        auto end = uriList.find('\n', start);
        if (end == std::string::npos) end = uriList.size();
        std::string line = uriList.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        CharPtr path(g_filename_from_uri(line.c_str(), nullptr, nullptr));
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

std::string QtDesktop::clipboardText() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr) return {};
    // Files copied in a file manager: their paths as bytes, straight from the raw list.
    if (mime->hasFormat(QStringLiteral("text/uri-list"))) {
        const QByteArray list = mime->data(QStringLiteral("text/uri-list"));
        return localPathsOfUriList(list.toStdString());
    }
    return mime->hasText() ? textconv::bytes(mime->text()) : std::string();
}

void QtDesktop::setClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(textconv::text(text));
}

bool QtDesktop::openFolder(const std::string& folder) { return launchDefaultForPath(folder); }

bool QtDesktop::openAddress(const std::string& address) { return launchDefaultForUri(address.c_str()); }

bool QtDesktop::openDocument(const std::string& path) { return launchDefaultForPath(path); }

bool QtDesktop::openInTextEditor(const std::string& path) {
    AppPtr editor(g_app_info_get_default_for_type("text/plain", FALSE));
    if (!editor) return openDocument(path);
    FilePtr file(g_file_new_for_path(path.c_str()));
    GList files{file.get(), nullptr, nullptr};
    GError* raw = nullptr;
    const bool ok = g_app_info_launch(editor.get(), &files, nullptr, &raw);
    ErrorPtr error(raw);
    return ok;
}

bool QtDesktop::startProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    GError* raw = nullptr;
    // Not waited for; GLib's intermediate child leaves no zombie behind.
    const bool ok = g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &raw);
    ErrorPtr error(raw);
    return ok;
}

// Written directly rather than through GIO, so that the entry checked is the one trashed
// and where it went is known (an undo puts it back from there).
int QtDesktop::moveToTrash(const std::string& path, TrashedItem& where) { return DesktopTrash().moveToTrash(path, where); }

bool QtDesktop::hasUsableTrash(const std::string& path) { return DesktopTrash().hasUsableTrash(path); }

void QtDesktop::displayStandby() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    int event = 0, error = 0;
    if (DPMSQueryExtension(display, &event, &error) && DPMSCapable(display)) {
        DPMSEnable(display);
        DPMSForceLevel(display, DPMSModeStandby);
        XFlush(display);
    }
    XCloseDisplay(display);
}

}  // namespace quorvel
