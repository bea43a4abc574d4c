// The platform and privilege tests: Windows version, 64-bit Windows, and the
// administrator check with its impersonation.
#include <gtest/gtest.h>

#include <windows.h>
#include "framework/handle.h"
#include "updater/system/administrator.h"
#include "updater/system/windows_version.h"

namespace {

TEST(WindowsChecks, VersionAndBitnessOfThisPrefix) {
    // The test prefix reports Windows 7; the 64-bit build answers as the
    // shipped program does on 64-bit Windows.
    EXPECT_EQ(1, IsVistaOrLater());
    EXPECT_TRUE(IsWindows64Bit());
}

TEST(WindowsChecks, AdministratorEndsItsImpersonationAndKeepsNoHandles) {
    // Wine's user is always an elevated administrator.
    ASSERT_TRUE(IsAdministrator());
    DWORD handles_before = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &handles_before));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(IsAdministrator());
    DWORD handles_after = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &handles_after));
    EXPECT_EQ(handles_before, handles_after);

    HANDLE token = nullptr;
    EXPECT_FALSE(::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_TOKEN), ::GetLastError());
    if (token) ::CloseHandle(token);
}

// An impersonation token of this process; with the Administrators group
// disabled (deny-only) when restricted is set.
fw::CHandle ImpersonationToken(bool restricted) {
    HANDLE process_token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &process_token));
    fw::CHandle primary(process_token);
    if (restricted) {
        SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
        PSID administrators = nullptr;
        EXPECT_TRUE(::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                               DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators));
        SID_AND_ATTRIBUTES disabled = {administrators, 0};
        HANDLE restricted_token = nullptr;
        EXPECT_TRUE(::CreateRestrictedToken(primary.Get(), 0, 1, &disabled, 0, nullptr, 0, nullptr,
                                            &restricted_token));
        ::FreeSid(administrators);
        primary.Reset(restricted_token);
    }
    HANDLE impersonation = nullptr;
    EXPECT_TRUE(::DuplicateToken(primary.Get(), SecurityImpersonation, &impersonation));
    return fw::CHandle(impersonation);
}

TEST(WindowsChecks, AccessCheckPassesOnlyWithTheAdministratorsGroup) {
    fw::CHandle full = ImpersonationToken(false);
    ASSERT_TRUE(full);
    EXPECT_TRUE(PassesAdministratorCheck(full.Get()));

    fw::CHandle without_administrators = ImpersonationToken(true);
    ASSERT_TRUE(without_administrators);
    EXPECT_FALSE(PassesAdministratorCheck(without_administrators.Get()));
}

TEST(WindowsChecks, AFailedAccessCheckIsNoAdministrator) {
    // A primary token is no impersonation token: the check itself fails.
    HANDLE process_token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &process_token));
    fw::CHandle primary(process_token);
    EXPECT_FALSE(PassesAdministratorCheck(primary.Get()));
}

}  // namespace
