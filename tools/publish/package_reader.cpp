#include "tools/publish/package_reader.h"

#include <cwchar>
#include <utility>
#include <vector>

#include <unzip.h>
#ifdef _WIN32
#include <iowin32.h>
#endif

#include "core/md5.h"
#include "crypto/sha256.h"
#include "tools/publish/utf8_text.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

class CZipReader {
public:
    explicit CZipReader(const fs::path& path) {
#ifdef _WIN32
        zlib_filefunc64_def functions;
        fill_win32_filefunc64W(&functions);
        zip_ = unzOpen2_64(path.c_str(), &functions);
#else
        zip_ = unzOpen64(path.c_str());
#endif
    }
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;
    ~CZipReader() {
        if (zip_) unzClose(zip_);
    }
    unzFile Get() const { return zip_; }

private:
    unzFile zip_ = nullptr;
};

// Reads the current entry through inflate and its CRC check.
void UnpackCurrent(unzFile zip, CPackageContents& contents, const BytesSeen& seen) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        contents.fault = L"the entry's header is corrupt";
        return;
    }
    core::CCountChecksum checksum;
    crypto::CSha256 sha256;
    std::vector<char> block(1 << 16);
    while (true) {
        const int count = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
        if (count < 0) {
            unzCloseCurrentFile(zip);
            contents.fault = L"the entry's data is corrupt (it does not inflate)";
            return;
        }
        if (count == 0) break;
        checksum.Update(block.data(), static_cast<size_t>(count));
        sha256.Add(block.data(), static_cast<size_t>(count));
        contents.unpacked.length += static_cast<uint64_t>(count);
        if (seen) seen(static_cast<uint64_t>(count));
    }
    if (unzCloseCurrentFile(zip) == UNZ_CRCERROR) {
        contents.fault = L"the entry's data is corrupt (CRC-32 mismatch)";
        return;
    }
    contents.unpacked.md5 = core::DigestText(checksum.Final());
    contents.unpacked.sha256 = sha256.Finish();
}

// The Windows attributes that the updater gives the unpacked file, beyond
// "archive": each would make the file wrong on the desktops.
std::wstring UnwantedAttributes(unsigned long host, unsigned long external) {
    unsigned long attributes = 0;
    std::wstring source;
    // Hosts whose external attributes carry Windows attribute bits.
    if (host == 0 || host == 7 || host == 11 || host == 14) {
        attributes = external & 0x17;
        source = L"its DOS attributes";
    } else {
        // Any other host: the high 16 bits are a Unix mode.
        const unsigned long mode = external >> 16;
        if (mode & 0x4000) attributes |= 0x10;
        if (!(mode & 0x80)) attributes |= 0x01;
        wchar_t octal[16];
        std::swprintf(octal, 16, L"%lo", mode);
        source = L"its Unix mode " + std::wstring(octal);
    }
    static const std::pair<unsigned long, const wchar_t*> kNames[] = {
        {0x10, L"folder (desktops would make an empty folder in place of the file)"},
        {0x01, L"read-only (the next update could not replace the file)"},
        {0x02, L"hidden"},
        {0x04, L"system"},
    };
    std::wstring found;
    for (const auto& [bit, name] : kNames)
        if (attributes & bit) found += std::wstring(found.empty() ? L"" : L", ") + name;
    return found.empty() ? found : L"the attributes " + found + L", from " + source;
}

}  // namespace

CPackageContents ReadPackage(const fs::path& package, const BytesSeen& seen) {
    CPackageContents contents;
    CZipReader zip(package);
    unz_global_info64 global{};
    if (!zip.Get() || unzGetGlobalInfo64(zip.Get(), &global) != UNZ_OK) {
        contents.fault = L"does not open as a ZIP archive";
        return contents;
    }
    contents.entry_count = global.number_entry;
    if (global.number_entry != 1) {
        contents.fault = L"holds " + std::to_wstring(global.number_entry) + L" entries instead of one";
        return contents;
    }
    unz_file_info64 info{};
    char name[1024];
    if (unzGoToFirstFile(zip.Get()) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip.Get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
        contents.fault = L"its central directory is corrupt";
        return contents;
    }
    const std::string stored(name, info.size_filename < sizeof name ? info.size_filename : sizeof name - 1);
    if (!DecodeUtf8(stored, contents.entry_name)) {
        contents.fault = L"its entry's name is not UTF-8";
        contents.entry_name = WideFromUtf8(stored);
        return contents;
    }
    if (info.flag & 1) {
        contents.fault = L"its entry is encrypted";
        return contents;
    }
    if (!stored.empty() && (stored.back() == '/' || stored.back() == '\\')) {
        contents.fault = L"its entry is a folder";
        return contents;
    }
    const std::wstring attributes = UnwantedAttributes((info.version >> 8) & 0xFF, info.external_fa);
    if (!attributes.empty()) {
        contents.fault = L"its entry carries " + attributes;
        return contents;
    }
    UnpackCurrent(zip.Get(), contents, seen);
    if (contents.fault.empty() && contents.unpacked.length != info.uncompressed_size)
        contents.fault = L"its entry unpacks to " + std::to_wstring(contents.unpacked.length) +
                         L" bytes, its header says " + std::to_wstring(info.uncompressed_size);
    return contents;
}

}  // namespace publish
