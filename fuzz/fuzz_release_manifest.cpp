// Release manifests and key files: any bytes are read without a fault; an
// accepted manifest names each path once, below the server's root, and
// reads back the same once written again; PEM blocks come out whole.
#include <string>
#include "core/pem_blocks.h"
#include "core/release_manifest.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string shown = fuzz::Printable(std::wstring(text.begin(), text.end()));

    core::ReleaseManifest manifest;
    std::string why;
    if (core::ReadManifest(text, manifest, why)) {
        for (const core::ManifestFile& file : manifest.files) {
            const std::string framed = "/" + file.path + "/";
            FUZZ_CHECK(framed.find("/../") == std::string::npos && framed.find("/./") == std::string::npos &&
                           framed.find("//") == std::string::npos,
                       shown);
            FUZZ_CHECK(manifest.Find(file.path) == &file, shown);
        }
        core::ReleaseManifest again;
        FUZZ_CHECK(core::ReadManifest(core::FormatManifest(manifest), again, why), shown);
        FUZZ_CHECK(core::FormatManifest(again) == core::FormatManifest(manifest), shown);
    } else {
        FUZZ_CHECK(!why.empty(), shown);
    }

    std::vector<core::PemBlock> blocks;
    if (core::ReadPemBlocks(text, blocks, why)) {
        for (const core::PemBlock& block : blocks) {
            FUZZ_CHECK(block.text.rfind("-----BEGIN " + block.label + "-----\n", 0) == 0, shown);
            const std::string end = "-----END " + block.label + "-----\n";
            FUZZ_CHECK(block.text.size() >= end.size() &&
                           block.text.compare(block.text.size() - end.size(), end.size(), end) == 0,
                       shown);
        }
    }
    return 0;
}
