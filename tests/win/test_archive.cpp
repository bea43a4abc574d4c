// ZIP extraction: archives written here with minizip's own writer, unpacked
// with the handle interface entry by entry and with ExtractAll, and the
// folder compared with what must (and must not) be there.
#include <gtest/gtest.h>

#include <windows.h>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>
#include "core/file_proof.h"
#include "core/paths.h"
#include "framework/file.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"
#include "updater/archive/archive_handle.h"
#include "updater/archive/extract_all.h"
#include "zip.h"
#include "iowin32.h"  // needs zip.h's declarations first

using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// The high byte of version-made-by names the host system, 0 here and 3 (Unix) below, and decides
// whether external attributes are read as DOS attribute bits or as a Unix mode in their upper 16
// bits.
constexpr uLong kDosHost = 20;              // version made by 2.0 on FAT
constexpr uLong kUnixHost = (3 << 8) | 20;  // version made by 2.0 on Unix
// 2020-05-06 07:08:10 as a DOS date and time.
constexpr uLong kDosDate = (((2020 - 1980) << 9 | 5 << 5 | 6) << 16) | (7 << 11 | 8 << 5 | 10 / 2);
// Any non-zero result.
constexpr ArchiveResult kFails = 0xFFFFFFFF;

// One entry to write and the damage WriteArchive does to the finished file.
struct EntrySpec {
    std::string name;  // stored bytes
    std::string data;
    // 0 writes the entry stored.
    int method = Z_DEFLATED;
    uLong made_by = kDosHost;
    // Written as is; a DOS host reads its low bits as attributes, a Unix host reads a mode from
    // its upper 16 bits.
    uLong external = 0;
    // Goes into the local header only; the central directory gets no extra field.
    std::string local_extra;
    // Non-null makes minizip encrypt the entry with this password.
    const char* password = nullptr;
    // Changes made to the written archive.
    bool corrupt_data = false;     // bytes of the compressed data flipped
    int central_method = -1;       // both headers claim this method instead
    bool local_mismatch = false;   // the local header names another method
};

EntrySpec Entry(std::string name, std::string data, int method = Z_DEFLATED) {
    EntrySpec e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    return e;
}

// Takes a copy and changes it, so that a case table can build varied entries in one expression.
EntrySpec With(EntrySpec e, const std::function<void(EntrySpec&)>& change) {
    change(e);
    return e;
}

// A "UT" block: flags, then the times they announce.
std::string UtBlock(unsigned flags, const std::vector<int32_t>& times) {
    // The data starts with the flags byte, and each time follows as 4 little-endian bytes. The
    // block header is "UT" and a 16-bit little-endian size: flags 1 with one time gives a size of
    // 5 and a block of 9 bytes.
    std::string data(1, static_cast<char>(flags));
    for (int32_t t : times)
        for (int i = 0; i < 4; ++i) data += static_cast<char>((static_cast<uint32_t>(t) >> (8 * i)) & 0xFF);
    std::string block = "UT";
    block += static_cast<char>(data.size());
    block += '\0';
    return block + data;
}

// Text that deflate shrinks but that still needs several transfer buffers.
std::string Text(size_t size, uint32_t seed) {
    // A linear congruential generator picks words, so the same seed always gives the same text and
    // two seeds give different texts.
    static const char* words[] = {"ward ", "dose ", "chart ", "nurse ", "lab ", "bed ", "scan\r\n"};
    std::string text;
    while (text.size() < size) {
        seed = seed * 1103515245 + 12345;
        text += words[(seed >> 16) % 7];
    }
    // The last word is cut so that the text is exactly size bytes.
    text.resize(size);
    return text;
}

// ZIP fields are little-endian: bytes 0x34 0x12 read as 0x1234.
uint16_t Read16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t Read32(const std::string& b, size_t at) {
    return Read16(b, at) | static_cast<uint32_t>(Read16(b, at + 2)) << 16;
}
void Write16(std::string& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

// Offset of the header with this signature whose name (at name_at, length
// at length_at) is name.
size_t FindHeader(const std::string& zip, const char* signature, size_t length_at, size_t name_at,
                  const std::string& name) {
    // Each signature occurrence is kept only if its name length and name bytes match, which skips
    // a signature that happens to appear inside compressed data or inside another header.
    for (size_t pos = zip.find(signature, 0, 4); pos != std::string::npos; pos = zip.find(signature, pos + 1, 4))
        if (Read16(zip, pos + length_at) == name.size() && zip.compare(pos + name_at, name.size(), name) == 0)
            return pos;
    // Returns 0 after recording a failure, so the caller goes on patching the file's start while
    // the test already fails.
    ADD_FAILURE() << "no header for " << name;
    return 0;
}

// Writes the entries with minizip, then reads the file back and patches the headers and data that
// each spec asks to damage.
void WriteArchive(const std::wstring& path, const std::vector<EntrySpec>& entries) {
    zlib_filefunc64_def io;
    // The Win32 wide-character file functions let zipOpen2_64 take the wide path.
    fill_win32_filefunc64W(&io);
    zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    ASSERT_NE(nullptr, zip);
    for (const EntrySpec& e : entries) {
        zip_fileinfo info{};
        info.dosDate = kDosDate;
        info.external_fa = e.external;
        const Bytef* bytes = reinterpret_cast<const Bytef*>(e.data.data());
        uLong crc = crc32(0, bytes, static_cast<uInt>(e.data.size()));
        // The level is 0 for stored entries; -MAX_WBITS asks for raw deflate data, as ZIP stores
        // it; the CRC is passed up front because encryption needs it before the data is written;
        // made_by sets the host byte.
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, e.local_extra.data(),
                                                  static_cast<uInt>(e.local_extra.size()), nullptr, 0, nullptr,
                                                  e.method, e.method ? Z_BEST_COMPRESSION : 0, 0, -MAX_WBITS,
                                                  DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, e.password, crc, e.made_by, 0, 0));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));

    std::string zip_bytes = ReadBytes(path);
    for (const EntrySpec& e : entries) {
        // Local header layout: method at 8, compressed size at 18, name length at 26, extra length
        // at 28, name at 30.
        size_t local = FindHeader(zip_bytes, "PK\x03\x04", 26, 30, e.name);
        if (e.corrupt_data) {
            // The data begin after the 30 fixed bytes, the name and the local extra field.
            size_t data = local + 30 + e.name.size() + Read16(zip_bytes, local + 28);
            size_t size = Read32(zip_bytes, local + 18);
            // Flips bytes from a third of the way in, one every quarter of the size: for 1000
            // bytes, offsets 333, 584 and 835.
            for (size_t at = data + size / 3; at < data + size; at += size / 4 + 1) zip_bytes[at] ^= 0x5A;
        }
        if (e.central_method >= 0) {
            Write16(zip_bytes, local + 8, static_cast<uint16_t>(e.central_method));
            // The central header's name length is at 28, its name at 46 and its method at 10;
            // writing both headers keeps them in agreement.
            Write16(zip_bytes, FindHeader(zip_bytes, "PK\x01\x02", 28, 46, e.name) + 10,
                    static_cast<uint16_t>(e.central_method));
        }
        // Only the local header is changed, to the other of stored and deflated, so the two
        // headers disagree.
        if (e.local_mismatch) Write16(zip_bytes, local + 8, e.method == 0 ? Z_DEFLATED : 0);
    }
    WriteBytes(path, zip_bytes);
}

// What a folder holds: relative path to content, folders marked.
using Tree = std::map<std::wstring, std::string>;
// No entry's content equals this text, so it can stand for a folder in the tree.
const std::string kFolder = "<folder>";

// relative is empty or ends in a backslash, so a child's path is relative plus its name.
void ListTree(const std::wstring& root, const std::wstring& relative, Tree& tree) {
    fw::CFileFind find;
    for (bool more = find.FindFile(root + L"\\" + relative + L"*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        std::wstring child = relative + find.FileName();
        if (find.IsDirectory()) {
            // A folder is listed as well as its contents, so an empty folder shows up in the tree.
            tree[child] = kFolder;
            ListTree(root, child + L"\\", tree);
        } else {
            tree[child] = ReadBytes(root + L"\\" + child);
        }
    }
}

// The tree includes "out" itself, as cases build with Out.
Tree ListTree(const std::wstring& root) {
    Tree tree;
    ListTree(root, L"", tree);
    return tree;
}

// The map is sorted by path, so the text is stable; content is cut to 40 characters so that a
// failure message stays readable, and the full comparison is made separately.
std::string TreeText(const Tree& tree) {
    std::string text;
    for (const auto& [path, content] : tree)
        text += fw::Utf8FromWide(path) + " = " + (content.size() > 40 ? content.substr(0, 40) + "..." : content) + "\n";
    return text;
}

// A time as UTC text, and as the local wall-clock text that a DOS time
// stands for.
std::string UtcText(const FILETIME& time) {
    // A failed conversion leaves the zeroed SYSTEMTIME, which prints as zeros rather than garbage.
    SYSTEMTIME s{};
    ::FileTimeToSystemTime(&time, &s);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute,
             s.wSecond);
    return text;
}
// A DOS time holds local wall-clock time, so a time taken from one is compared after conversion to
// local time.
std::string LocalText(const FILETIME& time) {
    FILETIME local{};
    ::FileTimeToLocalFileTime(&time, &local);
    return UtcText(local);
}
// kDosDate as text; the two-second unit gives back 10 seconds exactly.
const std::string kDosText = "2020-05-06 07:08:10";

// Wine keeps no creation time of its own (it reports the write time), so
// files are checked for the other two; records for all three.
struct FileTimes {
    FILETIME access{}, write{};
};
// A failed open is reported as a failure, and GetFileTime on the bad handle leaves both times
// zeroed.
FileTimes TimesOf(const std::wstring& path) {
    FileTimes t;
    fw::CHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(file.IsValid());
    ::GetFileTime(file.Get(), nullptr, &t.access, &t.write);
    return t;
}

// A missing file gives INVALID_FILE_ATTRIBUTES, which has every bit set.
DWORD AttributesOf(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

// Runs before the files are read for the comparison, which would move
// their access times.
using Check = std::function<void(const std::wstring& out, const std::vector<ArchiveEntry>& records)>;

struct ArchiveCase {
    const char* title;
    std::vector<EntrySpec> entries;
    std::vector<ArchiveResult> results;  // per entry; kFails: any failure
    Tree expected;                       // below the tree root; the base folder is "out"
    // Gets the out folder before extraction, to put files there that extraction must leave alone.
    std::function<void(const std::wstring& out)> prepare = nullptr;
    Check check = nullptr;
};

void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.title; }

const std::string kBig = Text(100000, 1);
// Leading control bytes, including NUL and CR LF, must arrive unchanged in a stored entry.
const std::string kBinary = std::string("\0\x01\xFF\r\n\x1A", 6) + Text(20000, 2);
// 260 characters, longer than a full Windows path may be, so no target below out can hold it.
const std::string kLongName(260, 'n');

// Adds the out folder itself, which ListTree reports whenever extraction made it.
Tree Out(Tree files) {
    files[L"out"] = kFolder;
    return files;
}

std::vector<ArchiveCase> Cases() {
    std::vector<ArchiveCase> cases;
    // Several transfer buffers of deflated data, a stored binary in nested folders made on the
    // way, and an empty file.
    cases.push_back({"deflated and stored",
                     {Entry("a.txt", kBig), Entry("sub/dir/b.bin", kBinary, 0), Entry("empty.txt", "", 0)},
                     {0, 0, 0},
                     Out({{L"out\\a.txt", kBig},
                          {L"out\\sub", kFolder},
                          {L"out\\sub\\dir", kFolder},
                          {L"out\\sub\\dir\\b.bin", kBinary},
                          {L"out\\empty.txt", ""}})});
    // The three ways a folder is marked: the DOS directory attribute, a Unix directory mode in the
    // upper half, and a trailing slash.
    cases.push_back({"folder entries write no file",
                     {With(Entry("docs/", "", 0), [](EntrySpec& e) { e.external = FILE_ATTRIBUTE_DIRECTORY; }),
                      With(Entry("unix/", "", 0),
                           [](EntrySpec& e) {
                               e.made_by = kUnixHost;
                               e.external = 040755u << 16;
                           }),
                      Entry("bare/", "", 0)},
                     {0, 0, 0},
                     Out({{L"out\\docs", kFolder}, {L"out\\unix", kFolder}, {L"out\\bare", kFolder}})});
    // The name is stored as UTF-8 bytes and must arrive as the wide characters in the expected
    // tree.
    cases.push_back({"UTF-8 name",
                     {Entry("\xE8\xB5\x84\xE6\x96\x99/\xE8\xAF\xB4\xE6\x98\x8E.txt", "readme")},
                     {0},
                     Out({{L"out\\\u8D44\u6599", kFolder}, {L"out\\\u8D44\u6599\\\u8BF4\u660E.txt", "readme"}})});
    // The expected tree is empty, so extracting no entries does not even create out.
    cases.push_back({"no entries", {}, {}, {}});
    // A drive or root prefix is stripped together with the ".." steps right after it, so both
    // names land below out.
    cases.push_back({"drive and root prefixes are dropped",
                     {Entry("C:/../../Windows/x.dll", "dll"), Entry("/../../a/b.txt", "b")},
                     {0, 0},
                     Out({{L"out\\Windows", kFolder},
                          {L"out\\Windows\\x.dll", "dll"},
                          {L"out\\a", kFolder},
                          {L"out\\a\\b.txt", "b"}})});
    // A ".." step inside the name or first, with either slash, is refused, and so is a name too
    // long for any path; after.txt still arrives, so one refused entry does not stop the others.
    cases.push_back({"names that leave the folder are refused",
                     {Entry("../evil.txt", "evil"), Entry("a/../../evil.txt", "evil"), Entry("..\\evil2.txt", "evil"),
                      Entry(kLongName, "long"), Entry("after.txt", "after")},
                     {kFails, kFails, kFails, kFails, 0},
                     Out({{L"out\\after.txt", "after"}})});
    // Written to a device name, the data would vanish while the entry
    // reports success.
    cases.push_back({"reserved device names are refused, as a file or a folder step",
                     {Entry("NUL", "nul"), Entry("nul.txt", "nul"), Entry("COM1", "com"), Entry("AUX.dll", "aux"),
                      Entry("docs/con/readme.txt", "con"), Entry("lpt1 .log", "lpt"), Entry("after.txt", "after")},
                     {kFails, kFails, kFails, kFails, kFails, kFails, 0},
                     Out({{L"out\\after.txt", "after"}})});
    // A folder marked by Unix mode, by DOS attribute or by a trailing slash but carrying data is
    // refused at its description with kArchiveBadHeader.
    cases.push_back({"a folder entry that carries data is refused",
                     {With(Entry("unix-data", "payload", 0),
                           [](EntrySpec& e) {
                               e.made_by = kUnixHost;
                               e.external = 040755u << 16;
                           }),
                      With(Entry("dos-data", kBig), [](EntrySpec& e) { e.external = FILE_ATTRIBUTE_DIRECTORY; }),
                      Entry("slash-data/", "payload", 0), Entry("after.txt", "after")},
                     {kArchiveBadHeader, kArchiveBadHeader, kArchiveBadHeader, 0},
                     Out({{L"out\\after.txt", "after"}})});
    // UT flag bits 1, 2 and 4 announce the modification, access and creation times, in that order.
    cases.push_back(
        {"UT block with the modification time only",
         {With(Entry("m.txt", "m"), [](EntrySpec& e) { e.local_extra = UtBlock(1, {1600000000}); }),
          With(Entry("all.txt", "all"),
               [](EntrySpec& e) { e.local_extra = UtBlock(7, {1600000000, 1500000000, 1400000000}); }),
          // Another block first; only the first "UT" block counts.
          With(Entry("later.txt", "later"),
               [](EntrySpec& e) {
                   // The first block has id 0x000A and four data bytes; the first "UT" after it
                   // announces only an access time, and the second "UT", with a modification time,
                   // must be ignored.
                   e.local_extra = std::string("\x0A\x00\x04\x00wxyz", 8) + UtBlock(2, {1500000000}) +
                                   UtBlock(1, {1400000000});
               })},
         {0, 0, 0},
         Out({{L"out\\m.txt", "m"}, {L"out\\all.txt", "all"}, {L"out\\later.txt", "later"}}),
         nullptr,
         [](const std::wstring& out, const std::vector<ArchiveEntry>& records) {
             // m has a UT modification time; its access and creation times fall back to the DOS
             // time.
             const ArchiveEntry& m = records[0];
             EXPECT_EQ("2020-09-13 12:26:40", UtcText(m.modification_time));
             EXPECT_EQ(kDosText, LocalText(m.access_time));
             EXPECT_EQ(kDosText, LocalText(m.creation_time));
             FileTimes file = TimesOf(out + L"\\m.txt");
             // The extracted file gets the UT time as its write time.
             EXPECT_EQ("2020-09-13 12:26:40", UtcText(file.write));
             EXPECT_EQ(kDosText, LocalText(file.access));
             const ArchiveEntry& all = records[1];
             EXPECT_EQ("2020-09-13 12:26:40", UtcText(all.modification_time));
             // all carries all three times; 1500000000 and 1400000000 seconds are the access and
             // creation times.
             EXPECT_EQ("2017-07-14 02:40:00", UtcText(all.access_time));
             EXPECT_EQ("2014-05-13 16:53:20", UtcText(all.creation_time));
             const ArchiveEntry& later = records[2];
             EXPECT_EQ("2017-07-14 02:40:00", UtcText(later.access_time));
             // later's modification time is the DOS time, which proves the second UT block was
             // ignored.
             EXPECT_EQ(kDosText, LocalText(later.modification_time));
             EXPECT_EQ(kDosText, LocalText(later.creation_time));
         }});
    cases.push_back(
        {"attributes by host system",
         {With(Entry("dos-ro.txt", "1"), [](EntrySpec& e) { e.external = FILE_ATTRIBUTE_READONLY; }),
          With(Entry("dos-hidden.txt", "2"), [](EntrySpec& e) { e.external = FILE_ATTRIBUTE_HIDDEN; }),
          With(Entry("unix-ro.sh", "3"),
               [](EntrySpec& e) {
                   e.made_by = kUnixHost;
                   e.external = 0100555u << 16 | FILE_ATTRIBUTE_HIDDEN;  // the low byte means nothing here
               }),
          With(Entry("unix-rw.txt", "4"),
               [](EntrySpec& e) {
                   e.made_by = kUnixHost;
                   e.external = 0100644u << 16 | FILE_ATTRIBUTE_READONLY;
               })},
         {0, 0, 0, 0},
         Out({{L"out\\dos-ro.txt", "1"}, {L"out\\dos-hidden.txt", "2"}, {L"out\\unix-ro.sh", "3"},
              {L"out\\unix-rw.txt", "4"}}),
         nullptr,
         [](const std::wstring& out, const std::vector<ArchiveEntry>& records) {
             // 0x20 is the archive attribute; the Unix mode 555 has no write bit, so it reads as
             // read-only plus archive, while 644 gives archive alone; the low byte is ignored for
             // a Unix host.
             EXPECT_EQ(0x01u, records[0].attributes);
             EXPECT_EQ(0x02u, records[1].attributes);
             EXPECT_EQ(0x21u, records[2].attributes);
             EXPECT_EQ(0x20u, records[3].attributes);
             // Only read-only and hidden are compared, since the file system may add other
             // attributes.
             const DWORD shown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
             EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), AttributesOf(out + L"\\dos-ro.txt") & shown);
             EXPECT_EQ(DWORD(FILE_ATTRIBUTE_HIDDEN), AttributesOf(out + L"\\dos-hidden.txt") & shown);
             EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), AttributesOf(out + L"\\unix-ro.sh") & shown);
             EXPECT_EQ(0u, AttributesOf(out + L"\\unix-rw.txt") & shown);
         }});
    // Both encrypted entries are refused, and kept.txt, prepared beforehand, keeps its old
    // content.
    cases.push_back({"encrypted entries are not extracted",
                     {With(Entry("secret.txt", "secret"), [](EntrySpec& e) { e.password = "pw"; }),
                      With(Entry("kept.txt", "secret"), [](EntrySpec& e) { e.password = "pw"; }),
                      Entry("plain.txt", "plain")},
                     {kArchiveEncrypted, kArchiveEncrypted, 0},
                     Out({{L"out\\kept.txt", "old"}, {L"out\\plain.txt", "plain"}}),
                     [](const std::wstring& out) {
                         ::CreateDirectoryW(out.c_str(), nullptr);
                         WriteBytes(out + L"\\kept.txt", "old");
                     }});
    // The read-only file cannot be opened for writing, so it keeps its old content, and the
    // entries before and after it still arrive.
    cases.push_back({"a read-only target stays as it is",
                     {Entry("first.txt", "first"), Entry("ro.txt", "new"), Entry("last.txt", "last")},
                     {0, kArchiveCannotOpen, 0},
                     Out({{L"out\\first.txt", "first"}, {L"out\\ro.txt", "old"}, {L"out\\last.txt", "last"}}),
                     [](const std::wstring& out) {
                         ::CreateDirectoryW(out.c_str(), nullptr);
                         WriteBytes(out + L"\\ro.txt", "old");
                         ::SetFileAttributesW((out + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
                     }});
    // Method 12 is bzip2 in ZIP, which is not unpacked; a failed entry leaves no partial file
    // behind.
    cases.push_back({"damaged data leave no file",
                     {With(Entry("bad-stored.txt", Text(40000, 3), 0), [](EntrySpec& e) { e.corrupt_data = true; }),
                      With(Entry("bad-deflated.txt", Text(40000, 4)), [](EntrySpec& e) { e.corrupt_data = true; }),
                      With(Entry("bzip2.txt", "not really bzip2", 0), [](EntrySpec& e) { e.central_method = 12; }),
                      Entry("good.txt", "good")},
                     {kArchiveDataFailed, kFails, kArchiveDataFailed, 0},
                     Out({{L"out\\good.txt", "good"}})});
    // The entry is stored, but its local header names deflate, so the entry is refused at its
    // header and good.txt still arrives.
    cases.push_back({"a local header that does not match",
                     {With(Entry("mismatch.txt", "m", 0), [](EntrySpec& e) { e.local_mismatch = true; }),
                      Entry("good.txt", "good")},
                     {kArchiveBadHeader, 0},
                     Out({{L"out\\good.txt", "good"}})});
    return cases;
}

class ArchiveTest : public ::testing::TestWithParam<ArchiveCase> {};

// kFails accepts any non-zero result; any other value must match exactly.
void ExpectResult(ArchiveResult expected, ArchiveResult actual, size_t index) {
    if (expected == kFails)
        EXPECT_NE(kArchiveOk, actual) << "entry " << index;
    else
        EXPECT_EQ(expected, actual) << "entry " << index;
}

// Runs the same archive twice into separate folders, once by hand through the handle calls and
// once through ExtractAll, and expects the same tree from both.
TEST_P(ArchiveTest, EntryByEntryAndExtractAll) {
    const ArchiveCase& c = GetParam();
    CScratchFolder scratch;
    const std::wstring zip = scratch / L"package.zip";
    WriteArchive(zip, c.entries);
    ASSERT_FALSE(HasFatalFailure());

    // Entry by entry through the handle interface.
    const std::wstring root = scratch / L"one";
    ::CreateDirectoryW(root.c_str(), nullptr);
    // Prepared before extracting, so files placed there are what the entries meet.
    if (c.prepare) c.prepare(root + L"\\out");
    std::vector<ArchiveEntry> records;
    {
        // The archive closes at the end of the block, before the tree is listed.
        CArchive archive(OpenArchive(zip));
        ASSERT_TRUE(archive);
        ASSERT_EQ(kArchiveOk, SetBaseFolder(archive.Get(), root + L"\\out"));
        ArchiveEntry count{};
        // Index -1 describes no entry and returns the entry count in index.
        ASSERT_EQ(kArchiveOk, GetEntry(archive.Get(), -1, count));
        ASSERT_EQ(static_cast<int32_t>(c.entries.size()), count.index);
        ASSERT_EQ(c.entries.size(), c.results.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            ArchiveEntry entry{};
            ArchiveResult result = GetEntry(archive.Get(), static_cast<int32_t>(i), entry);
            // An entry is extracted only when its description succeeds, under the name the
            // description gave.
            if (result == kArchiveOk) result = ExtractEntry(archive.Get(), static_cast<int32_t>(i), entry.name);
            ExpectResult(c.results[i], result, i);
            // Kept even when the entry failed, so records line up with entry indexes for the
            // check.
            records.push_back(entry);
        }
    }
    // Runs before ListTree, whose reads would move the access times.
    if (c.check) c.check(root + L"\\out", records);
    // Text comparison gives a readable diff; the map comparison below also catches differences
    // past the 40 characters shown.
    EXPECT_EQ(TreeText(c.expected), TreeText(ListTree(root)));
    EXPECT_TRUE(c.expected == ListTree(root)) << "contents differ";

    // The same through the sequence every caller runs.
    const std::wstring root_all = scratch / L"all";
    ::CreateDirectoryW(root_all.c_str(), nullptr);
    if (c.prepare) c.prepare(root_all + L"\\out");
    int failed = -1;
    // ExtractAll returns success even when entries fail and reports how many failed through the
    // counter.
    EXPECT_EQ(kArchiveOk, ExtractAll(zip, root_all + L"\\out", &failed));
    int expected_failures = 0;
    // Counts every non-zero expected result, kFails included.
    for (ArchiveResult r : c.results) expected_failures += r != kArchiveOk;
    EXPECT_EQ(expected_failures, failed);
    EXPECT_EQ(TreeText(c.expected), TreeText(ListTree(root_all)));
    EXPECT_TRUE(c.expected == ListTree(root_all)) << "contents differ";
    // ExtractAll leaves the archive in place.
    EXPECT_TRUE(fw::FileExists(zip)) << "the caller deletes the archive";
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveTest, ::testing::ValuesIn(Cases()));

TEST(ArchiveHandles, CountRecordAndIndexLimits) {
    CScratchFolder scratch;
    const std::wstring zip = scratch / L"three.zip";
    WriteArchive(zip, {Entry("one.txt", "1"), Entry("two/big.txt", kBig), Entry("three.txt", "3", 0)});
    CArchive archive(OpenArchive(zip));
    ASSERT_TRUE(archive);
    // Others may read the archive while it is open.
    EXPECT_FALSE(ReadBytes(zip).empty());

    ArchiveEntry entry{};
    // A value that GetEntry must overwrite, showing that the count call clears the attributes.
    entry.attributes = 99;
    ASSERT_EQ(kArchiveOk, GetEntry(archive.Get(), -1, entry));
    EXPECT_EQ(3, entry.index);
    // The count call gives no name.
    EXPECT_EQ(L"", std::wstring(entry.name));
    EXPECT_EQ(0u, entry.attributes);

    ASSERT_EQ(kArchiveOk, GetEntry(archive.Get(), 2, entry));
    EXPECT_EQ(L"three.txt", std::wstring(entry.name));
    // Back to an earlier entry.
    ASSERT_EQ(kArchiveOk, GetEntry(archive.Get(), 1, entry));
    // Going back to an earlier entry after a later one works.
    EXPECT_EQ(1, entry.index);
    EXPECT_EQ(L"two/big.txt", std::wstring(entry.name));
    EXPECT_EQ(static_cast<int32_t>(kBig.size()), entry.uncompressed_size);
    EXPECT_GT(entry.compressed_size, 0);
    EXPECT_LT(entry.compressed_size, entry.uncompressed_size);
    // No UT block was written, so the modification time comes from the DOS time.
    EXPECT_EQ(kDosText, LocalText(entry.modification_time));

    // 3 is one past the last index, 4 further past, and -2 below the count index; all give
    // kArchiveNoEntry for both calls.
    for (int32_t index : {3, 4, -2}) {
        EXPECT_EQ(kArchiveNoEntry, GetEntry(archive.Get(), index, entry)) << index;
        EXPECT_EQ(kArchiveNoEntry, ExtractEntry(archive.Get(), index, L"x.txt")) << index;
    }

    // A target of the caller's own: a relative one below the base folder, an
    // absolute one as it stands.
    ASSERT_EQ(kArchiveOk, SetBaseFolder(archive.Get(), scratch.Path()));
    EXPECT_EQ(kArchiveOk, ExtractEntry(archive.Get(), 0, L"renamed\\first.txt"));
    EXPECT_EQ("1", ReadBytes(scratch / L"renamed\\first.txt"));
    EXPECT_EQ(kArchiveOk, ExtractEntry(archive.Get(), 2, scratch / L"abs\\third.txt"));
    EXPECT_EQ("3", ReadBytes(scratch / L"abs\\third.txt"));
    // Below scratch's folder, "..\\" would reach scratch's parent, where the file must not appear.
    EXPECT_NE(kArchiveOk, ExtractEntry(archive.Get(), 0, L"..\\escaped.txt"));
    EXPECT_FALSE(fw::PathExists(core::CutAtLastBackslash(scratch.Path()) + L"\\escaped.txt"));
}

// The description is the first gate: an entry it refuses is never extracted
// by any caller, whatever the extraction itself would check again.
TEST(ArchiveHandles, TheDescriptionRefusesWhatMustNotBeExtracted) {
    CScratchFolder scratch;
    const std::wstring zip = scratch / L"hostile.zip";
    const std::vector<EntrySpec> hostile = {
        Entry("../evil.txt", "e"), Entry("a/../../evil.txt", "e"), Entry("..\\evil.txt", "e"),
        Entry("docs/nul.txt", "n"), Entry("COM1/x.txt", "c"),
        With(Entry("unix-data", "payload", 0),
             [](EntrySpec& e) {
                 e.made_by = kUnixHost;
                 e.external = 040755u << 16;
             }),
    };
    std::vector<EntrySpec> entries = hostile;
    entries.push_back(Entry("sub/after.txt", "after"));
    WriteArchive(zip, entries);
    ASSERT_FALSE(HasFatalFailure());
    CArchive archive(OpenArchive(zip));
    ASSERT_TRUE(archive);
    // Every hostile entry is refused by GetEntry alone, before any extraction.
    for (size_t i = 0; i < hostile.size(); ++i) {
        ArchiveEntry entry{};
        EXPECT_EQ(kArchiveBadHeader, GetEntry(archive.Get(), static_cast<int32_t>(i), entry)) << hostile[i].name;
        // A refused description leaves the name empty, so a caller that ignores the result still
        // has nothing to extract.
        EXPECT_EQ(L"", std::wstring(entry.name)) << hostile[i].name;
    }
    ArchiveEntry after{};
    // The refusals do not hide the good entry after them.
    ASSERT_EQ(kArchiveOk, GetEntry(archive.Get(), static_cast<int32_t>(hostile.size()), after));
    EXPECT_EQ(L"sub/after.txt", std::wstring(after.name));
}

TEST(ArchiveHandles, NoHandleAndWrongKind) {
    ArchiveEntry entry{};
    // A null handle is told apart from a handle of the wrong kind.
    EXPECT_EQ(kArchiveNoEntry, SetBaseFolder(nullptr, L"C:\\x"));
    EXPECT_EQ(kArchiveNoEntry, GetEntry(nullptr, -1, entry));
    EXPECT_EQ(kArchiveNoEntry, ExtractEntry(nullptr, 0, L"x"));
    EXPECT_EQ(kArchiveNoEntry, CloseArchive(nullptr));

    // A record that is not an archive's is refused by each call with kArchiveWrongHandle.
    ArchiveHandleRecord other{2, nullptr};
    EXPECT_EQ(kArchiveWrongHandle, SetBaseFolder(&other, L"C:\\x"));
    EXPECT_EQ(kArchiveWrongHandle, GetEntry(&other, -1, entry));
    EXPECT_EQ(kArchiveWrongHandle, ExtractEntry(&other, 0, L"x"));
    EXPECT_EQ(kArchiveWrongHandle, CloseArchive(&other));
}

TEST(ArchiveHandles, FilesThatAreNoArchive) {
    CScratchFolder scratch;
    WriteBytes(scratch / L"page.zip", "<html><body>404 Not Found</body></html>");
    WriteBytes(scratch / L"empty.zip", "");
    // An HTML page, an empty file and a missing file all fail to open.
    for (const wchar_t* name : {L"page.zip", L"empty.zip", L"missing.zip"}) {
        EXPECT_EQ(nullptr, OpenArchive(scratch / name)) << fw::Utf8FromWide(name);
        EXPECT_EQ(kArchiveCannotOpen, ExtractAll(scratch / name, scratch / L"out")) << fw::Utf8FromWide(name);
    }
    // A failed open creates no output folder.
    EXPECT_FALSE(fw::PathExists(scratch / L"out"));
}

TEST(ArchiveHandles, BaseFolderTooLongIsRefusedNotCut) {
    CScratchFolder scratch;
    const std::wstring zip = scratch / L"a.zip";
    WriteArchive(zip, {Entry("a.txt", "a")});
    CArchive archive(OpenArchive(zip));
    ASSERT_TRUE(archive);
    // Filled to exactly 259 characters, the longest path MAX_PATH leaves room for with its
    // terminator; one more character is refused rather than cut.
    std::wstring folder = scratch.Path() + L"\\";
    folder += std::wstring(259 - folder.size(), L'f');
    EXPECT_EQ(kArchiveOk, SetBaseFolder(archive.Get(), folder));
    EXPECT_NE(kArchiveOk, SetBaseFolder(archive.Get(), folder + L"g"));
    EXPECT_NE(kArchiveOk, ExtractAll(zip, folder + L"g"));
}

// A package of one listed file: every file entry must unpack to it, or it is
// removed and counted as failed; a folder entry is not a file.
// A package of one listed file unpacks only that file, proven before it
// takes its name; any other entry refuses the package whole, so that no
// entry lands on another file of the folder.
TEST(ArchiveListedFile, OnlyTheListedFileArrivesAndNothingElse) {
    const std::string listed = Text(50000, 3);
    std::string other = listed;
    // One bit flipped at offset 100 keeps the length and changes the MD5.
    other[100] ^= 1;
    const std::string zeros(20 * 1024 * 1024, '\0');  // inflates from a few KiB
    const std::wstring length = std::to_wstring(listed.size());
    const std::wstring digest = core::DigestText(core::Md5Of(listed.data(), listed.size()));
    const auto read_only = [](EntrySpec& e) { e.external = FILE_ATTRIBUTE_READONLY; };
    const auto unix_no_write = [](EntrySpec& e) {
        e.made_by = kUnixHost;
        e.external = 0100444u << 16;
    };
    // Each case gives the entries, the Length and MD5 listed for the file (absent when nullopt),
    // and the result to expect.
    struct {
        const char* what;
        std::vector<EntrySpec> entries;
        std::optional<std::wstring> length, md5;
        ArchiveResult result;
    } cases[] = {
        {"the listed file", {Entry("lib.dll", listed)}, length, digest, kArchiveOk},
        {"stored, the listed file", {Entry("lib.dll", listed, 0)}, length, digest, kArchiveOk},
        {"named in other letters", {Entry("LIB.DLL", listed)}, length, digest, kArchiveOk},
        {"read-only by its DOS attribute", {With(Entry("lib.dll", listed), read_only)}, length, digest, kArchiveOk},
        {"read-only by a Unix mode", {With(Entry("lib.dll", listed), unix_no_write)}, length, digest, kArchiveOk},
        {"no MD5 listed, other content", {Entry("lib.dll", other)}, length, std::nullopt, kArchiveOk},
        {"other content of the same length", {Entry("lib.dll", other)}, length, digest, kFails},
        {"one byte short", {Entry("lib.dll", listed.substr(1))}, length, digest, kFails},
        {"inflates far beyond the listed length", {Entry("lib.dll", zeros)}, length, digest, kFails},
        {"no Length listed, longer", {Entry("lib.dll", listed + "x")}, std::nullopt, digest, kFails},
        {"in a folder of its own", {Entry("sub/", ""), Entry("sub/lib.dll", listed)}, length, digest, kFails},
        {"a second, other file", {Entry("lib.dll", listed), Entry("more.dll", other)}, length, digest, kFails},
        {"the other file first", {Entry("more.dll", other), Entry("lib.dll", listed)}, length, digest, kFails},
        {"named as the file beside it", {Entry("sibling.dll", listed)}, length, digest, kFails},
        {"no entry at all", {}, length, digest, kFails},
    };
    // Every case gets its own scratch folder, with sibling.dll already in place, to show that no
    // case touches it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder scratch;
        const std::wstring zip = scratch / L"lib.dll.zip";
        WriteArchive(zip, c.entries);
        ASSERT_FALSE(HasFatalFailure());
        const std::wstring out = scratch / L"out";
        ::CreateDirectoryW(out.c_str(), nullptr);
        // Proven earlier in the run, by the package of that file.
        WriteBytes(out + L"\\sibling.dll", "proven sibling");
        // The listed length and MD5 the extracted file must match; what is not listed is not
        // checked.
        const core::ListedFile file = core::ListedFileOf(c.length, c.md5);
        const ArchiveResult result = ExtractListedFile(zip, out + L"\\lib.dll", file);
        if (c.result == kArchiveOk) {
            ASSERT_EQ(kArchiveOk, result);
            // The first entry is the one that must have arrived.
            EXPECT_EQ(ReadBytes(out + L"\\lib.dll"), c.entries[0].data);
            EXPECT_EQ(::GetFileAttributesW((out + L"\\lib.dll").c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
                << "a release file is never read-only";
        } else {
            EXPECT_NE(kArchiveOk, result);
            EXPECT_FALSE(fw::PathExists(out + L"\\lib.dll"));
        }
        // sibling.dll keeps its content in every case, refused or not.
        EXPECT_EQ(ReadBytes(out + L"\\sibling.dll"), "proven sibling");
        std::set<std::wstring> expected{L"sibling.dll"};
        if (c.result == kArchiveOk) expected.insert(L"lib.dll");
        // The folder holds only sibling.dll, plus lib.dll on success, so no temporary file is left
        // behind.
        EXPECT_EQ(testing_support::Entries(out), expected) << "no temporary file stays";
    }
}

}  // namespace
