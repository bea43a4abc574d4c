// The package modules of the fixtures (tests/fixtures/CMakeLists.txt): other
// packages 133 and 134 than the ones the test program carries.
#pragma once
#include <windows.h>
#include <string>

namespace testing_support {

// A resource-only library loaded as a data file; freed when the object goes.
class CPackageModule {
public:
    // "packages_broken.dll" (133: "install.exe" that does not start; 134: no
    // ZIP archive) or "packages_hanging.dll" (134: the recording installer as
    // "Zentor.exe"). Raises std::runtime_error when it does not load.
    explicit CPackageModule(const std::wstring& file_name);
    ~CPackageModule();
    CPackageModule(const CPackageModule&) = delete;
    CPackageModule& operator=(const CPackageModule&) = delete;
    HMODULE Get() const { return module_; }

private:
    HMODULE module_;
};

}  // namespace testing_support
