#include "updater/driver/suite_server.h"

namespace {

// {F85C1278-E473-4da2-88DF-3CF29A31FFD0}
const CLSID kSuiteServerClass = {0xF85C1278, 0xE473, 0x4da2, {0x88, 0xDF, 0x3C, 0xF2, 0x9A, 0x31, 0xFF, 0xD0}};

}  // namespace

fw::CComRef<IDispatch> CreateSuiteServer() {
    fw::CComRef<IDispatch> server;
    const HRESULT hr = ::CoCreateInstance(kSuiteServerClass, nullptr, CLSCTX_ALL, IID_IDispatch,
                                          reinterpret_cast<void**>(server.Put()));
    if (FAILED(hr)) server.Reset();
    return server;
}
