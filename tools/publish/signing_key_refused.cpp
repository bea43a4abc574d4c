// The Windows build of the tool verifies releases and never signs them.
#ifdef _WIN32
#include <stdexcept>

#include "tools/publish/signing_key.h"

namespace publish {

struct CSigningKey::Impl {};

CSigningKey::CSigningKey() : impl_(new Impl) {}
CSigningKey::~CSigningKey() = default;

bool CSigningKey::Load(const std::filesystem::path&, std::wstring& why) {
    why = kSigningIsNativeOnly;
    return false;
}

std::string CSigningKey::Sign(const std::string&) const {
    throw std::logic_error("the Windows build does not sign");
}

}  // namespace publish
#endif
