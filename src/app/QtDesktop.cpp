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

const QString kUriListFormat = QStringLiteral("text/uri-list");

bool launchDefaultForPath(const std::string& path) {
    CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri && launchDefaultForUri(uri.get());
}

}  // namespace

ClipboardContent QtDesktop::readClipboard() {
    ClipboardContent content;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr) return content;
    // The raw list, not QMimeData::urls(): a name that is not UTF-8 keeps its bytes.
    if (mime->hasFormat(kUriListFormat)) content.uriList = mime->data(kUriListFormat).toStdString();
    if (mime->hasText()) content.text = textconv::bytes(mime->text());
    return content;
}

void QtDesktop::writeClipboard(const ClipboardContent& content) {
    auto* mime = new QMimeData;
    if (content.uriList) mime->setData(kUriListFormat, QByteArray::fromStdString(*content.uriList));
    mime->setText(textconv::text(content.text));
    QGuiApplication::clipboard()->setMimeData(mime);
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
