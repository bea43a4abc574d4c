// The local installation probe: before anything is changed, it normalises
// the server address, finds out whether the suite is installed, chooses the
// folder the update works in and, when the dialog initialises, creates the
// XML documents of the file-list operations.
#pragma once
#include <string>

class CUpdateState;

enum class ProbeResult {
    kReady,
    kNoUsableDrive,  // none of the drive candidates c: to k: can be used
    kNoXmlEngine,    // the list documents could not be created
};

// What the probe asks of the machine; tests replace single answers.
struct CProbeSystem {
    bool (*suite_installed)();
    // CheckDriveSpace: 1 when the drive can be used.
    int (*drive_usable)(const std::wstring& drive, int mode);
    int (*vista_or_later)();  // IsVistaOrLater: 1 on Vista and later
    bool (*administrator)();

    static const CProbeSystem& Real();
};

// On kNoUsableDrive and kNoXmlEngine nothing has been changed on disk and
// the checker holds no documents: the caller tells the user and ends the
// run. With create_documents false (calls after a removal) documents are
// neither made nor checked.
ProbeResult ProbeInstallation(CUpdateState& state, const std::wstring& address, bool create_documents,
                              const CProbeSystem& system = CProbeSystem::Real());
