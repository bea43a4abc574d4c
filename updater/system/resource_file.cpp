/*
 * Copies a module resource's bytes into a newly created file, and deletes that file again whenever
 * a step fails.
 */
#include "updater/system/resource_file.h"

#include "framework/handle.h"

bool WriteResourceFile(HMODULE module, int number, const wchar_t* type, const std::wstring& path) {
    fw::CHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(number), type);
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    DWORD size = found ? ::SizeofResource(module, found) : 0;
    DWORD written = 0;
    bool ok = bytes && ::WriteFile(file.Get(), bytes, size, &written, nullptr) && written == size;
    // The file was opened without delete sharing, so it has to be closed before the delete below
    // can succeed.
    file.Reset();
    if (!ok) ::DeleteFileW(path.c_str());
    return ok;
}
