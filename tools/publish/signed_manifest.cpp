#include "tools/publish/signed_manifest.h"

#include "crypto/sha256.h"
#include "tools/publish/file_paths.h"
#include "tools/publish/server_layout.h"
#include "tools/publish/utf8_text.h"

namespace publish {

std::vector<std::wstring> SignedFiles(bool with_ini) {
    std::vector<std::wstring> files = {kVersionFile, kCoreList, kAllList, kZipList};
    if (with_ini) files.push_back(kServerIni);
    return files;
}

std::string ManifestVersion(const std::wstring& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string field;
    for (unsigned char c : Utf8FromWide(text)) {
        if (c >= '!' && c <= '~' && c != '%') {
            field += static_cast<char>(c);
        } else {
            field += '%';
            field += kHex[c >> 4];
            field += kHex[c & 15];
        }
    }
    return field;
}

std::string ManifestPath(const std::wstring& list_path) {
    return Utf8FromWide(std::wstring(kSoftwareFolder) + L"/" + SlashPath(list_path));
}

core::ManifestFile ManifestFileOf(const std::wstring& list_path, const std::string& bytes) {
    return {ManifestPath(list_path), bytes.size(), crypto::Sha256Of(bytes)};
}

}  // namespace publish
