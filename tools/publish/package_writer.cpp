#include "tools/publish/package_writer.h"

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <system_error>
#include <vector>

#include <zip.h>
#ifdef _WIN32
#include <iowin32.h>
#endif

#include "tools/publish/io_error.h"
#include "tools/publish/publishable_names.h"
#include "tools/publish/utf8_text.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

// The entry's DOS date and time are local time, as every ZIP reader takes them.
tm_zip DosTime(int64_t seconds) {
    std::time_t value = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &value);
#else
    localtime_r(&value, &local);
#endif
    tm_zip result{};
    if (local.tm_year < 80) {  // DOS dates start in 1980
        result.tm_year = 1980, result.tm_mday = 1;
        return result;
    }
    result.tm_sec = local.tm_sec, result.tm_min = local.tm_min, result.tm_hour = local.tm_hour;
    result.tm_mday = local.tm_mday, result.tm_mon = local.tm_mon, result.tm_year = local.tm_year + 1900;
    return result;
}

// The "UT" extra block with the modification time in UTC, which readers
// prefer to the local DOS time.
std::string UnixTimeBlock(int64_t seconds) {
    const uint32_t value = static_cast<uint32_t>(seconds);
    std::string block = {'U', 'T', 5, 0, 1};
    for (int shift = 0; shift < 32; shift += 8) block += static_cast<char>((value >> shift) & 0xFF);
    return block;
}

class CZipWriter {
public:
    explicit CZipWriter(const fs::path& path) : path_(path) {
#ifdef _WIN32
        zlib_filefunc64_def functions;
        fill_win32_filefunc64W(&functions);
        zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
#else
        zip_ = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
#endif
        if (!zip_) throw CIoError(path, "cannot create the package");
    }
    CZipWriter(const CZipWriter&) = delete;
    CZipWriter& operator=(const CZipWriter&) = delete;
    ~CZipWriter() {
        if (zip_) zipClose(zip_, nullptr);
    }
    zipFile Get() const { return zip_; }
    void Close() {
        const int result = zipClose(zip_, nullptr);
        zip_ = nullptr;
        if (result != ZIP_OK) throw CIoError(path_, "cannot finish the package");
    }

private:
    fs::path path_;
    zipFile zip_ = nullptr;
};

}  // namespace

int64_t ModificationTime(const fs::path& path) {
#ifdef _WIN32
    struct _stat64 info;
    if (_wstat64(path.c_str(), &info) != 0) throw CIoError(path, "cannot read the file's time");
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0) throw CIoError(path, "cannot read the file's time");
#endif
    return static_cast<int64_t>(info.st_mtime);
}

void WritePackage(const fs::path& source, const std::wstring& entry_name, int64_t modified,
                  const fs::path& package_path, const BytesSeen& seen) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw CIoError(source, "cannot open for reading");

    zip_fileinfo info{};
    info.tmz_date = DosTime(modified);
    info.external_fa = 0x20;  // archive
    const std::string time_block = UnixTimeBlock(modified);
    const std::string name = Utf8FromWide(entry_name);
    // Bit 11 tells readers that the name is UTF-8.
    const unsigned long flags = IsAscii(entry_name) ? 0 : 0x800;
    // No ZIP64 fields: build refuses files beyond kMaxFileSize, which the
    // classic 32-bit sizes hold.
    const int zip64 = 0;

    std::error_code error;
    fs::create_directories(package_path.parent_path(), error);
    if (error) throw CIoError(package_path.parent_path(), "cannot create folder: " + error.message());
    CZipWriter zip(package_path);
    // Version made by 0 (MS-DOS): the low byte of the external attributes
    // holds the Windows attributes.
    if (zipOpenNewFileInZip4_64(zip.Get(), name.c_str(), &info, time_block.data(),
                                static_cast<uInt>(time_block.size()), time_block.data(),
                                static_cast<uInt>(time_block.size()), nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, zip64) != ZIP_OK)
        throw CIoError(package_path, "cannot add the entry");
    std::vector<char> block(1 << 16);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const size_t count = static_cast<size_t>(in.gcount());
        if (count == 0) break;
        if (zipWriteInFileInZip(zip.Get(), block.data(), static_cast<unsigned>(count)) != ZIP_OK)
            throw CIoError(package_path, "write failed");
        if (seen) seen(count);
    }
    if (in.bad()) throw CIoError(source, "read failed");
    if (zipCloseFileInZip(zip.Get()) != ZIP_OK) throw CIoError(package_path, "cannot finish the entry");
    zip.Close();
}

}  // namespace publish
