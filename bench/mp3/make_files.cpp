// mp3_bench_files DIR COUNT [PICTURE_KB]: writes COUNT small files f0000.mp3... into DIR,
// each with an ID3v2.3 tag of seven frames and padding, 8 KiB of audio bytes and an ID3v1
// tag. Titles vary between Latin-1, UTF-16 and GB18030 text so that every decoding path runs.
// PICTURE_KB > 0 puts a cover picture of that size first in every tag, before the texts: the
// harder place for the reader, which must get past it.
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
    if (argc != 3 && argc != 4) {
        std::fputs("usage: mp3_bench_files DIR COUNT [PICTURE_KB]\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    const std::size_t pictureSize = argc == 4 ? static_cast<std::size_t>(std::atoi(argv[3])) * 1000 : 0;
    std::string picture;
    if (pictureSize > 0) {
        // JPEG-like bytes: a marker, then noise, so nothing compresses or repeats.
        std::string data = "\xFF\xD8\xFF\xE0";
        unsigned state = 12345;
        while (data.size() < pictureSize) {
            state = state * 1103515245 + 12345;
            data += static_cast<char>(state >> 16);
        }
        picture = frame("APIC", latin1("image/jpeg") + '\0' + '\x03' + '\0' + data);
    }
    std::filesystem::create_directories(dir);
    const std::string gbTitle = "\xD6\xD0\xCE\xC4\xB8\xE8\xC3\xFB";  // 中文歌名
    std::string audio;
    while (audio.size() < 8192) audio += "\xFF\xFB\x90\x64";

    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string title = i % 3 == 1 ? utf16("Title " + n) : latin1(i % 3 == 2 ? gbTitle + n : "Title " + n);
        const std::string frames = picture + frame("TIT2", title) + frame("TPE1", latin1("Artist " + n)) +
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
