// Who may change a file or folder. The lists are made by the security API
// from their text form and the verdict read off them. Wine keeps no list of
// a file: it turns the entry for Everyone into the Unix mode's bits for
// others and shows a list made from the mode, so the tests on real objects
// use only what it keeps.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <string>
#include "framework/local_memory.h"
#include "tests/win/support/scratch.h"
#include "updater/system/access_rights.h"

using testing_support::CScratchFolder;
using testing_support::WriteBytes;

namespace {

// A security descriptor from its text form, and its list.
class CDescriptor {
public:
    explicit CDescriptor(const std::wstring& sddl) {
        made_ = ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                       descriptor_.Receive(), nullptr) != FALSE;
        BOOL present = FALSE, defaulted = FALSE;
        if (made_) ::GetSecurityDescriptorDacl(descriptor_.Get(), &present, &dacl_, &defaulted);
    }
    bool Made() const { return made_; }
    PACL Dacl() const { return dacl_; }

private:
    fw::CLocalMemory<void> descriptor_;
    PACL dacl_ = nullptr;
    bool made_ = false;
};

// Sets the object's list, protected, so that nothing its parent passes on
// counts.
void SetDacl(const std::wstring& path, const std::wstring& sddl) {
    CDescriptor descriptor(sddl);
    ASSERT_TRUE(descriptor.Made()) << testing::PrintToString(sddl);
    ASSERT_EQ(ERROR_SUCCESS,
              ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, descriptor.Dacl(), nullptr));
}

// The system, the administrators and the owner: the rest of each case's
// list comes after them.
const std::wstring kGuarded = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)";

struct RightsCase {
    const char* name;
    const wchar_t* entries;  // SDDL entries after kGuarded
    bool writable;
};

void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.name; }

class AccessRightsTable : public ::testing::TestWithParam<RightsCase> {};

TEST_P(AccessRightsTable, ReadsTheVerdictOffTheList) {
    CDescriptor descriptor(kGuarded + GetParam().entries);
    ASSERT_TRUE(descriptor.Made());
    ASSERT_NE(nullptr, descriptor.Dacl());
    EXPECT_EQ(GetParam().writable, LetsOrdinaryUsersWrite(descriptor.Dacl()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessRightsTable,
    ::testing::Values(
        RightsCase{"AdministratorsAndSystemOnly", L"", false},
        RightsCase{"UsersReadAndRun", L"(A;OICI;0x1200a9;;;BU)", false},
        RightsCase{"UsersWriteAttributesOnly", L"(A;;0x100;;;BU)", false},
        RightsCase{"EveryoneFullControl", L"(A;;FA;;;WD)", true},
        RightsCase{"AuthenticatedUsersModify", L"(A;OICI;0x1301bf;;;AU)", true},
        RightsCase{"UsersAddFiles", L"(A;;0x2;;;BU)", true},
        RightsCase{"UsersAppendOrAddFolders", L"(A;;0x4;;;BU)", true},
        RightsCase{"InteractiveDeleteChild", L"(A;;0x40;;;IU)", true},
        RightsCase{"UsersDelete", L"(A;;SD;;;BU)", true},
        RightsCase{"UsersChangeTheList", L"(A;;WD;;;BU)", true},
        RightsCase{"UsersTakeOwnership", L"(A;;WO;;;BU)", true},
        RightsCase{"UsersGenericWrite", L"(A;;GW;;;BU)", true},
        RightsCase{"EveryoneGenericAll", L"(A;;GA;;;WD)", true},
        // Entries that apply to what the folder holds, not to itself.
        RightsCase{"UsersFullControlInheritedOnly", L"(A;OICIIO;FA;;;BU)", false},
        // A right denied before it is allowed is denied, as in the system's
        // own check; allowed first, a later denial comes too late.
        RightsCase{"DeniedFirst", L"(D;;0x2;;;WD)(A;;0x2;;;BU)", false},
        RightsCase{"AllowedFirst", L"(A;;0x2;;;BU)(D;;0x2;;;WD)", true},
        RightsCase{"DeniedOneRightOfTwo", L"(D;;0x2;;;WD)(A;;0x6;;;BU)", true},
        // Not every ordinary user: one named account, the owner of what is
        // made inside.
        RightsCase{"AnotherAccount", L"(A;;FA;;;S-1-5-21-1-2-3-1001)", false},
        RightsCase{"CreatorOwner", L"(A;OICIIO;FA;;;CO)", false}),
    [](const ::testing::TestParamInfo<RightsCase>& info) { return info.param.name; });

// On real objects: what Wine keeps (the entry for Everyone) decides, no
// list lets everyone in, and an object whose list cannot be read is taken
// as writable, never as guarded.
TEST(AccessRights, AFileOrFolderIsJudgedByItsOwnList) {
    CScratchFolder scratch;
    const std::wstring folder = scratch / L"keys";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring file = folder + L"\\release-signing.pub";
    WriteBytes(file, "key");
    EXPECT_FALSE(OrdinaryUsersCanWrite(folder));
    EXPECT_FALSE(OrdinaryUsersCanWrite(file));
    for (const std::wstring& path : {folder, file}) {
        SetDacl(path, kGuarded + L"(A;;FA;;;WD)");
        EXPECT_TRUE(OrdinaryUsersCanWrite(path)) << testing::PrintToString(path);
    }
    SetDacl(folder, kGuarded + L"(A;;0x1200a9;;;WD)");
    EXPECT_FALSE(OrdinaryUsersCanWrite(folder)) << "read and run only";

    ASSERT_EQ(ERROR_SUCCESS, ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                                     DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(OrdinaryUsersCanWrite(folder)) << "no list";
    EXPECT_TRUE(OrdinaryUsersCanWrite(scratch / L"missing"));
}

}  // namespace
