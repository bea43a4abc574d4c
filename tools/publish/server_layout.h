// Names of the update server's tree, below OUT_DIR/software/, as the
// updater requests them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace publish {

constexpr wchar_t kSoftwareFolder[] = L"software";
constexpr wchar_t kPlainFolder[] = L"Brivanta";        // every file, plain
constexpr wchar_t kPackageFolder[] = L"BrivantaAll";   // every file as a package
constexpr wchar_t kVersionFile[] = L"Brivanta\\productinfo.txt";
constexpr wchar_t kVersionFileName[] = L"productinfo.txt";
constexpr wchar_t kAllList[] = L"FileList_All.xml";
constexpr wchar_t kCoreList[] = L"FileList_Core.xml";
constexpr wchar_t kZipList[] = L"FileList_All_Zip.xml";
constexpr wchar_t kServerIni[] = L"Pellwick.ini";

// The updater fetches packages when "FileList_All_Zip.xml" is larger than this.
constexpr uint64_t kPackageModeThreshold = 102400;
// A package list is padded to this size, with room to spare so that a small
// hand edit does not switch package mode off.
constexpr size_t kPaddedZipListSize = 110000;

}  // namespace publish
