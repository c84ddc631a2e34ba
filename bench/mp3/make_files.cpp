// mp3_bench_files DIR COUNT: writes COUNT small files f0000.mp3... into DIR, each with an
// ID3v2.3 tag of seven frames and padding, 8 KiB of audio bytes and an ID3v1 tag. Titles
// vary between Latin-1, UTF-16 and GB18030 text so that every decoding path runs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string bigEndian(unsigned value, int width) {
    std::string out;
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string frame(const char* id, const std::string& body) { return id + bigEndian(body.size(), 4) + std::string(2, '\0') + body; }

std::string latin1(const std::string& text) { return '\0' + text; }

std::string utf16(const std::string& ascii) {
    std::string out = "\x01\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

std::string padded(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, '\0');
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: mp3_bench_files DIR COUNT\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    std::filesystem::create_directories(dir);
    const std::string gbTitle = "\xD6\xD0\xCE\xC4\xB8\xE8\xC3\xFB";  // 中文歌名
    std::string audio;
    while (audio.size() < 8192) audio += "\xFF\xFB\x90\x64";

    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string title = i % 3 == 1 ? utf16("Title " + n) : latin1(i % 3 == 2 ? gbTitle + n : "Title " + n);
        const std::string frames = frame("TIT2", title) + frame("TPE1", latin1("Artist " + n)) +
                                   frame("TALB", latin1("Album")) + frame("TRCK", latin1(std::to_string(i % 20 + 1))) +
                                   frame("TYER", latin1("2001")) + frame("COMM", latin1("eng") + '\0' + "A comment") +
                                   frame("TCON", latin1("(17)")) + std::string(256, '\0');
        const unsigned size = static_cast<unsigned>(frames.size());
        std::string header = "ID3\x03";
        header += std::string(2, '\0');
        for (int shift : {21, 14, 7, 0}) header += static_cast<char>((size >> shift) & 0x7F);
        const std::string v1 = "TAG" + padded("Title " + n, 30) + padded("Artist " + n, 30) + padded("Album", 30) +
                               "2001" + padded("A comment", 28) + '\0' + static_cast<char>(i % 20 + 1) + '\x11';

        char name[32];
        std::snprintf(name, sizeof name, "f%04d.mp3", i);
        std::ofstream(dir / name, std::ios::binary) << header << frames << audio << v1;
    }
    return 0;
}
