// Links that only the Unix side of Wine can make. Under Wine 8 a Windows
// program cannot make a junction or a symbolic link (CreateSymbolicLinkW
// reports success and does nothing; FSCTL_SET_REPARSE_POINT is refused), but
// Wine starts a Unix program given by its Unix path, and shows a Unix link to
// a folder as a folder with the reparse-point attribute. Tests use that to
// put a link into a tree, and to map a drive letter onto a scratch folder so
// that a removal gone wrong at a drive root could only reach that folder.
#pragma once
#include <functional>
#include <string>

namespace testing_support {

// The Unix path of a Windows path. Raises std::runtime_error outside Wine.
std::string UnixPath(const std::wstring& path);

// Makes link a Unix symbolic link to the folder target and waits until
// Windows sees it. Raises std::runtime_error when it does not appear.
void MakeFolderLink(const std::wstring& link, const std::wstring& target);

// Gives path and everything below it to another Unix user, which Wine shows
// as a folder another account owns (Wine keeps no owner set through the
// security API: it reads the owner from the Unix file), and waits until
// seen() says Windows sees it so. Raises std::runtime_error when it does not.
void GiveToAnotherAccount(const std::wstring& path, const std::function<bool()>& seen);

// Drive letter (A to Z, unused in the prefix) mapped onto a folder for the
// object's life.
class CMappedDrive {
public:
    CMappedDrive(wchar_t letter, const std::wstring& folder);
    ~CMappedDrive();
    CMappedDrive(const CMappedDrive&) = delete;
    CMappedDrive& operator=(const CMappedDrive&) = delete;

    // "X:" and "X:\".
    std::wstring Drive() const { return std::wstring(1, letter_) + L":"; }
    std::wstring Root() const { return Drive() + L"\\"; }

private:
    wchar_t letter_;
    std::string device_;  // the prefix's dosdevices entry
};

}  // namespace testing_support
