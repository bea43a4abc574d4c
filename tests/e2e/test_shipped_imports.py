"""The shipped i686 programs start on Windows XP SP3: their import tables name
no library and no function that XP SP3's system libraries lack, and their PE
headers ask for no later Windows. Read natively from build/win32/bin, with a
small PE reader of our own (no Wine needed).

The lists below are kept by hand. Source: the Windows API reference on
learn.microsoft.com, the "Requirements" table of each function's page
("Minimum supported client: Windows Vista" or later, or "Windows XP
Professional x64 Edition" only, which is not the 32-bit XP SP3). Add to them
when a later function comes into use or into view.
"""
import os
import struct

import pytest

SHIPPED = ("Pellwick.exe", "Zentor.exe")

# Windows XP is 5.1; a header asking for more is refused by its loader.
XP_VERSION = (5, 1)

# Libraries that Windows XP SP3 does not have at all.
LIBRARIES_AFTER_XP = {
    "bcrypt.dll", "ncrypt.dll", "dwmapi.dll", "propsys.dll", "ktmw32.dll", "wevtapi.dll",
    "ucrtbase.dll", "vcruntime140.dll", "msvcp140.dll", "api-ms-win-crt-runtime-l1-1-0.dll",
    "combase.dll", "shcore.dll", "kernelbase.dll", "d2d1.dll", "dwrite.dll",
}

FUNCTIONS_AFTER_XP = {
    "kernel32.dll": {
        # Windows Vista
        "GetTickCount64",
        "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared", "ReleaseSRWLockExclusive",
        "ReleaseSRWLockShared",
        "InitializeConditionVariable", "SleepConditionVariableCS", "SleepConditionVariableSRW",
        "WakeConditionVariable", "WakeAllConditionVariable",
        "InitOnceInitialize", "InitOnceExecuteOnce", "InitOnceBeginInitialize", "InitOnceComplete",
        "InitializeCriticalSectionEx", "CreateEventExA", "CreateEventExW", "CreateMutexExA", "CreateMutexExW",
        "CreateSemaphoreExA", "CreateSemaphoreExW", "CreateWaitableTimerExW",
        "FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue",
        "CreateSymbolicLinkA", "CreateSymbolicLinkW", "GetFinalPathNameByHandleA", "GetFinalPathNameByHandleW",
        "GetFileInformationByHandleEx", "SetFileInformationByHandle", "CancelIoEx", "CancelSynchronousIo",
        "GetQueuedCompletionStatusEx", "SetFileCompletionNotificationModes", "GetVolumeInformationByHandleW",
        "QueryFullProcessImageNameA", "QueryFullProcessImageNameW", "GetThreadId", "GetProcessIdOfThread",
        "GetCurrentProcessorNumber", "QueryThreadCycleTime", "QueryProcessCycleTime", "GetErrorMode",
        "GetNamedPipeClientProcessId", "GetProductInfo", "RegisterApplicationRestart",
        "RegisterApplicationRecoveryCallback",
        "GetLocaleInfoEx", "LocaleNameToLCID", "LCIDToLocaleName", "CompareStringEx", "CompareStringOrdinal",
        "LCMapStringEx", "GetUserDefaultLocaleName", "GetSystemDefaultLocaleName", "GetDynamicTimeZoneInformation",
        "GetTimeZoneInformationForYear",
        "CreateThreadpoolWork", "SubmitThreadpoolWork", "CloseThreadpoolWork", "WaitForThreadpoolWorkCallbacks",
        "CreateThreadpoolTimer", "SetThreadpoolTimer", "CloseThreadpoolTimer", "CreateThreadpoolWait",
        "SetThreadpoolWait", "CloseThreadpoolWait",
        # Windows Vista or Windows XP Professional x64 Edition only
        "Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection", "SetThreadStackGuarantee",
        # Windows 7
        "TryAcquireSRWLockExclusive", "TryAcquireSRWLockShared", "SetThreadErrorMode", "GetThreadErrorMode",
        "GetLogicalProcessorInformationEx", "RaiseFailFastException", "ResolveLocaleName",
        "K32EnumProcesses", "K32EnumProcessModules", "K32GetModuleBaseNameW", "K32GetModuleFileNameExW",
        "K32GetProcessImageFileNameW", "K32GetProcessMemoryInfo",
        # Windows 8
        "GetSystemTimePreciseAsFileTime", "CreateFile2", "GetOverlappedResultEx", "SetDefaultDllDirectories",
        "AddDllDirectory", "RemoveDllDirectory",
    },
    "user32.dll": {
        # Windows Vista
        "SetProcessDPIAware", "IsProcessDPIAware", "ChangeWindowMessageFilter", "ShutdownBlockReasonCreate",
        "ShutdownBlockReasonDestroy", "ShutdownBlockReasonQuery", "AddClipboardFormatListener",
        "RemoveClipboardFormatListener", "RegisterPowerSettingNotification", "UnregisterPowerSettingNotification",
        "LogicalToPhysicalPoint", "PhysicalToLogicalPoint",
        # Windows 7
        "ChangeWindowMessageFilterEx", "SetWindowDisplayAffinity", "GetWindowDisplayAffinity",
        "RegisterTouchWindow", "CalculatePopupWindowPosition", "SetGestureConfig", "GetGestureInfo",
        # Windows 10
        "GetDpiForWindow", "GetDpiForSystem", "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext",
    },
    "advapi32.dll": {
        # Windows Vista (RegGetValue and RegDeleteKeyEx also XP Professional x64 Edition only)
        "RegGetValueA", "RegGetValueW", "RegDeleteTreeA", "RegDeleteTreeW", "RegCopyTreeA", "RegCopyTreeW",
        "RegSetKeyValueA", "RegSetKeyValueW", "RegDeleteKeyValueA", "RegDeleteKeyValueW", "RegDeleteKeyExA",
        "RegDeleteKeyExW", "RegLoadMUIStringA", "RegLoadMUIStringW", "RegOpenKeyTransactedW",
        "RegCreateKeyTransactedW", "RegDisablePredefinedCacheEx", "EventRegister", "EventUnregister", "EventWrite",
        "AddMandatoryAce",
    },
    "shell32.dll": {
        # Windows Vista
        "SHGetKnownFolderPath", "SHGetKnownFolderIDList", "SHSetKnownFolderPath", "SHCreateItemFromParsingName",
        "SHCreateItemFromIDList", "SHGetIDListFromObject", "SHGetStockIconInfo", "SHOpenWithDialog",
        "SHCreateShellItemArrayFromShellItem", "SHEvaluateSystemCommandTemplate",
        # Windows 7
        "SetCurrentProcessExplicitAppUserModelID", "SHGetPropertyStoreForWindow", "SHGetKnownFolderItem",
    },
    "ole32.dll": {
        # Windows 7
        "CoGetApartmentType",
    },
    "oleaut32.dll": {
        # Windows Vista
        "RegisterTypeLibForUser", "UnRegisterTypeLibForUser",
    },
    "comctl32.dll": {
        # Windows Vista (version 6 of the library)
        "TaskDialog", "TaskDialogIndirect", "LoadIconMetric", "LoadIconWithScaleDown",
    },
    "crypt32.dll": {
        # Windows Vista (the release signatures use the XP forms)
        "CryptImportPublicKeyInfoEx2", "CryptExportPublicKeyInfoFromBCryptKeyHandle",
        # Windows 7
        "CryptHashCertificate2",
    },
    "wininet.dll": {
        # Windows 10, version 1803
        "InternetGetCookieEx2", "InternetSetCookieEx2", "InternetFreeCookies",
    },
}


def msvcrt_after_xp(name):
    """The C runtime's secure variants ("_s") came with Windows Vista's
    msvcrt.dll; XP SP3's (7.0.2600) has none of them."""
    return name.endswith("_s")


class PeFile:
    """The parts of a PE image that the loader checks first: the version
    fields of the optional header and the import tables."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", self.data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        self.pe32 = magic == 0x10B
        self.os_version = struct.unpack_from("<HH", self.data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", self.data, optional + 48)
        directories = optional + (96 if self.pe32 else 112)
        self.directory = [struct.unpack_from("<II", self.data, directories + 8 * i) for i in range(16)]
        table = optional + optional_size
        self.sections = [struct.unpack_from("<8xIIII", self.data, table + 40 * i) for i in range(sections)]

    def offset(self, rva):
        for virtual_size, address, raw_size, raw in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def names(self, thunk_rva):
        """Function names of one thunk table; "#N" for an import by ordinal."""
        size, flag = (4, 1 << 31) if self.pe32 else (8, 1 << 63)
        at = self.offset(thunk_rva)
        while True:
            entry = int.from_bytes(self.data[at:at + size], "little")
            if entry == 0:
                return
            yield f"#{entry & 0xFFFF}" if entry & flag else self.text((entry & 0x7FFFFFFF) + 2)
            at += size

    def imports(self):
        """{library name in lower case: [function names]}, plain and delay-loaded."""
        result = {}
        rva, _ = self.directory[1]
        at = self.offset(rva) if rva else None
        while at is not None:
            lookup, _, _, name, address = struct.unpack_from("<IIIII", self.data, at)
            if name == 0:
                break
            result.setdefault(self.text(name).lower(), []).extend(self.names(lookup or address))
            at += 20
        rva, _ = self.directory[13]
        at = self.offset(rva) if rva else None
        while at is not None:
            _, name, _, address, lookup = struct.unpack_from("<IIIII", self.data, at)
            if name == 0:
                break
            result.setdefault(self.text(name).lower(), []).extend(self.names(lookup or address))
            at += 32
        return result


def problems_of(pe):
    problems = []
    for library, functions in sorted(pe.imports().items()):
        if library in LIBRARIES_AFTER_XP or library.startswith("api-ms-win-"):
            problems.append(f"{library}: the library itself")
        later = FUNCTIONS_AFTER_XP.get(library, set())
        for function in functions:
            if function.startswith("#"):
                problems.append(f"{library}!{function}: imported by ordinal, cannot be checked")
            elif function in later or (library == "msvcrt.dll" and msvcrt_after_xp(function)):
                problems.append(f"{library}!{function}")
    for field, version in (("operating system", pe.os_version), ("subsystem", pe.subsystem_version)):
        if tuple(version) > XP_VERSION:
            problems.append(f"{field} version {version[0]}.{version[1]} is above XP's 5.1")
    return problems


@pytest.mark.parametrize("program", SHIPPED)
def test_shipped_program_asks_for_nothing_windows_xp_lacks(build_dir, program):
    path = os.path.join(build_dir, "win32", "bin", program)
    if not os.path.isfile(path):
        pytest.fail(f"{path} is missing: make build-win32")
    pe = PeFile(path)
    assert pe.pe32, "the shipped programs are 32-bit"
    imports = pe.imports()
    # The reader found the table: every program needs kernel32 and the runtime.
    assert "kernel32.dll" in imports and "msvcrt.dll" in imports, sorted(imports)
    assert problems_of(pe) == []
