// Times the local scan and the comparison under Wine, for bench/run_bench.py.
//
//   list_bench scan ROOT SERVER_LIST REPEAT
//       registers ROOT\program\zentor.exe as the suite, then REPEAT times,
//       in turns so that a disturbance hits all four alike:
//         - BuildClientList + CompareLists against a fresh copy of SERVER_LIST;
//         - BuildClientList alone (the walk, the digests and the list);
//         - the digests of every file below ROOT as the scan takes them
//           (DigestFiles), nothing else;
//         - the MD5 alone of every file's bytes, read into memory beforehand,
//           in the pieces GetFileMD5 feeds it.
//       Prints the best seconds of each, then "<files listed> <compare
//       result> <entries left>".
//   list_bench compare ENTRIES CLIENT_FILES REPEAT
//       a server list of ENTRIES entries (every second one installed) against
//       a client list of CLIENT_FILES files; times CompareLists alone.
//       Prints "<best seconds> <entries left>".
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>
#include "core/md5.h"
#include "framework/com.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "updater/app/update_checker.h"
#include "updater/lists/file_digests.h"
#include "updater/lists/list_document.h"
#include "updater/system/suite_location.h"

namespace {

double Now() {
    LARGE_INTEGER count, frequency;
    ::QueryPerformanceCounter(&count);
    ::QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

void RegisterSuite(const std::wstring& executable) {
    const std::wstring sub_key = std::wstring(L"CLSID\\") + kSuiteClassId + L"\\LocalServer32";
    const std::wstring value = L"\"" + executable + L"\" -nodefault";
    // Both views, so the bench does not depend on which one the updater reads.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        fw::CRegKey key;
        if (key.Create(HKEY_CLASSES_ROOT, sub_key.c_str(), KEY_WRITE | view) == ERROR_SUCCESS)
            ::RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
}

long EntriesIn(const std::wstring& list) {
    auto doc = CreateListDocument();
    return LoadListDocument(doc.Get(), list) ? NodeCount(FileElements(doc.Get()).Get()) : 0;
}

void Write(const std::wstring& path, const std::string& bytes) {
    fw::CFile file(path, fw::CFile::Mode::kCreate);
    file.Write(bytes.data(), bytes.size());
}

std::string DigestOf(int n) {
    return fw::Utf8FromWide(core::DigestText(core::Md5Of(&n, sizeof n)));
}

template <typename Visit>
int ForEachFile(const std::wstring& folder, const Visit& visit) {
    int files = 0;
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring path = folder + L"\\" + find.FileName();
        if (find.IsDirectory()) {
            files += ForEachFile(path, visit);
        } else {
            visit(path);
            ++files;
        }
    }
    return files;
}

class CBest {
public:
    template <typename Measured>
    void Time(const Measured& measured) {
        const double start = Now();
        measured();
        const double seconds = Now() - start;
        if (seconds < best_) best_ = seconds;
    }
    double Seconds() const { return best_; }

private:
    double best_ = 1e30;
};

int Scan(const std::wstring& root, const std::wstring& server_list, int repeat) {
    RegisterSuite(root + L"\\program\\zentor.exe");
    const std::string server_bytes = fw::CFile::ReadAll(server_list);
    std::vector<std::string> contents;
    ForEachFile(root, [&](const std::wstring& path) { contents.push_back(fw::CFile::ReadAll(path)); });
    const size_t piece = 64 * 1024;

    CBest scan, build, digests, memory;
    int result = 0, files = 0;
    for (int i = 0; i < repeat; ++i) {
        Write(server_list, server_bytes);
        CUpdateChecker checker;
        checker.server_list_doc = CreateListDocument();
        checker.client_list_doc = CreateListDocument();
        std::wstring client_list;
        scan.Time([&] {
            client_list = checker.BuildClientList();
            result = checker.CompareLists(server_list, client_list);
        });
        files = EntriesIn(client_list);
        ::DeleteFileW(client_list.c_str());

        CUpdateChecker builder;
        builder.client_list_doc = CreateListDocument();
        build.Time([&] { client_list = builder.BuildClientList(); });
        ::DeleteFileW(client_list.c_str());

        digests.Time([&] {
            std::vector<std::wstring> paths;
            ForEachFile(root, [&](const std::wstring& path) { paths.push_back(path); });
            DigestFiles(paths, [](int) {});
        });

        memory.Time([&] {
            core::CCountChecksum context;
            for (const std::string& bytes : contents) {
                context.Reset();
                for (size_t at = 0; at < bytes.size(); at += piece)
                    context.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
                core::DigestText(context.Final());
            }
        });
    }
    std::printf("%.6f %.6f %.6f %.6f %d %d %ld\n", scan.Seconds(), build.Seconds(), digests.Seconds(),
                memory.Seconds(), files, result, result ? EntriesIn(server_list) : 0L);
    return 0;
}

int Compare(int entries, int client_files, int repeat) {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring client_list = std::wstring(temp) + L"bench_client.xml";
    const std::wstring server_list = std::wstring(temp) + L"bench_server.xml";

    std::string client = "<FileList_KESTRIX>";
    for (int i = 0; i < client_files; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "c:\\suite\\program\\f%05d.dll", i);
        client += std::string("<File Path=\"") + path + "\" MD5=\"" + DigestOf(i) + "\"/>";
    }
    client += "</FileList_KESTRIX>";
    Write(client_list, client);

    // Every second entry names an installed digest, the others new content.
    std::string server = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FileList>\r\n";
    for (int i = 0; i < entries; ++i) {
        int content = i % 2 == 0 ? (i / 2) % client_files : client_files + i;
        server += "<File Path=\"program\\s" + std::to_string(i) + ".dll\" MD5=\"" + DigestOf(content) +
                  "\" Length=\"1000\"/>\r\n";
    }
    server += "</FileList>\r\n";

    double best = 1e30;
    int result = 0;
    for (int i = 0; i < repeat; ++i) {
        Write(server_list, server);
        CUpdateChecker checker;
        checker.server_list_doc = CreateListDocument();
        checker.client_list_doc = CreateListDocument();
        double start = Now();
        result = checker.CompareLists(server_list, client_list);
        double seconds = Now() - start;
        if (seconds < best) best = seconds;
    }
    std::printf("%.6f %ld\n", best, result ? EntriesIn(server_list) : 0L);
    ::DeleteFileW(client_list.c_str());
    ::DeleteFileW(server_list.c_str());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    fw::CComApartment apartment(COINIT_APARTMENTTHREADED);
    try {
        if (argc == 5 && std::wcscmp(argv[1], L"scan") == 0) return Scan(argv[2], argv[3], _wtoi(argv[4]));
        if (argc == 5 && std::wcscmp(argv[1], L"compare") == 0)
            return Compare(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "list_bench: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: list_bench scan ROOT SERVER_LIST REPEAT\n"
                 "       list_bench compare ENTRIES CLIENT_FILES REPEAT\n");
    return 2;
}
