#include "tests/win/support/package_modules.h"

#include <stdexcept>
#include "framework/text.h"
#include "tests/win/support/standin_suite.h"

namespace testing_support {

CPackageModule::CPackageModule(const std::wstring& file_name)
    : module_(::LoadLibraryExW((FixturesFolder() + L"\\" + file_name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    if (!module_) throw std::runtime_error("cannot load " + fw::Utf8FromWide(file_name));
}

CPackageModule::~CPackageModule() { ::FreeLibrary(module_); }

}  // namespace testing_support
