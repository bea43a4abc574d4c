// Prints the MD5 digest text of one file, the way md5sum does, so that the
// benchmark can time both on the same bytes and check that they agree.
// usage: md5_file FILE [CHUNK_BYTES]   (chunk 1024 by default, as the scan reads)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/md5.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: md5_file FILE [CHUNK_BYTES]\n");
        return 2;
    }
    long chunk = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1024;
    if (chunk <= 0) {
        std::fprintf(stderr, "md5_file: bad chunk size %s\n", argv[2]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "md5_file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // Unbuffered, so that every read goes to the system in the chunk size given.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    core::CCountChecksum md5;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) md5.Update(buffer.data(), got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "md5_file: %s: read error\n", argv[1]);
        return 1;
    }
    std::wstring text = core::DigestText(md5.Final());
    std::printf("%s  %s\n", std::string(text.begin(), text.end()).c_str(), argv[1]);
    return 0;
}
