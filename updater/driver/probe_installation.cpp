#include "updater/driver/probe_installation.h"

#include <windows.h>
#include <objbase.h>
#include "core/install_folder.h"
#include "core/paths.h"
#include "core/server_address.h"
#include "framework/com.h"
#include "framework/file.h"
#include "updater/app/machine_policy.h"
#include "updater/app/settings.h"
#include "updater/app/update_state.h"
#include "updater/lists/file_system.h"
#include "updater/lists/list_document.h"
#include "updater/system/administrator.h"
#include "updater/system/private_folder.h"
#include "updater/system/suite_location.h"
#include "updater/system/suite_root_guard.h"
#include "updater/system/windows_version.h"

namespace {

bool SuiteInstalled() {
    std::wstring executable;
    return FindSuiteExecutable(executable);
}

// The three documents, or none: a document that cannot be made leaves the
// later ones unmade too.
bool CreateDocuments(fw::CComRef<IXMLDOMDocument> (&docs)[3]) {
    for (auto& doc : docs) {
        try {
            doc = CreateListDocument();
        } catch (const fw::CComError&) {
            return false;
        }
    }
    return true;
}

bool HoldsAnything(const std::wstring& folder) {
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"*"); more; more = find.FindNextFile())
        if (!find.IsDots()) return true;
    return false;
}

// The download empties the configured folder and a failed installation
// removes it, so it must be a folder of its own: not a drive, no system
// folder or a folder above one, and, when it already holds something, an
// earlier installation of the suite (its version text or program folder).
bool MayInstallInto(const std::wstring& folder) {
    if (!core::IsAcceptableInstallFolder(folder)) return false;
    const std::wstring path = core::WithTrailingBackslash(folder);
    const std::wstring bare = path.substr(0, path.size() - 1);
    if (HoldsASystemFolder(bare)) return false;
    if (!fw::FolderExists(bare)) return true;
    return !HoldsAnything(path) || fw::FileExists(path + L"productinfo.txt") || fw::FolderExists(path + L"program");
}

}  // namespace

const CProbeSystem& CProbeSystem::Real() {
    static const CProbeSystem real{SuiteInstalled, CheckDriveSpace, IsVistaOrLater, IsAdministrator};
    return real;
}

ProbeResult ProbeInstallation(CUpdateState& state, const std::wstring& address, bool create_documents,
                              const CProbeSystem& system) {
    // A repeated initialisation on this thread is harmless; its result tells nothing.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    state.server_url = core::NormaliseServerUrl(core::LowerAscii(address));
    state.suite_missing = system.suite_installed() ? 0 : 1;

    std::wstring drive;
    for (const wchar_t* candidate : core::kDriveCandidates) {
        if (system.drive_usable(candidate, state.suite_missing)) {
            drive = candidate;
            break;
        }
    }
    if (drive.empty()) return ProbeResult::kNoUsableDrive;

    // Made before any folder is created, so that a machine without an XML
    // engine is left as it was.
    fw::CComRef<IXMLDOMDocument> docs[3];
    if (create_documents && !CreateDocuments(docs)) return ProbeResult::kNoXmlEngine;

    if (state.suite_missing) {
        const std::wstring preferred = ReadPreferredInstallFolder(state.checker.settings_folder + L"\\Pellwick.ini");
        const std::wstring preferred_drive = core::DrivePart(preferred);
        state.install_dir = drive + L"\\Brivanta 5\\";
        // A folder that cannot be made, or that must not be emptied, gives
        // way to the default.
        if (!preferred.empty() && core::IsDriveCandidate(preferred_drive) &&
            system.drive_usable(preferred_drive, 1) && MayInstallInto(preferred)) {
            std::vector<std::wstring> made;
            CreateInstallFolder(preferred, ReadMachinePolicy().locked_suite, made);
            state.new_install.NoteMadeFolders(made);
            if (fw::FolderExists(preferred)) state.install_dir = core::WithTrailingBackslash(preferred);
        }
        state.install_dir =
            core::RestrictedInstallFolder(state.install_dir, system.vista_or_later() == 1, system.administrator());
    } else {
        state.install_dir = drive + L"\\E198EAB7\\";
    }

    if (create_documents) {
        for (int i = 0; i < 3; ++i) state.list_docs[i] = docs[i];
        state.checker.server_list_doc = docs[0];
        state.checker.client_list_doc = docs[1];
    }
    return ProbeResult::kReady;
}
