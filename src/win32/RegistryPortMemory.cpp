/*
 * Keeps one string value in the current user's registry, going to the registry on each call; the
 * object itself holds nothing but the key path.
 */
#include "win32/RegistryPortMemory.h"

#include "win32/Text.h"

#include <windows.h>

#include <vector>

namespace korvan::win32 {

namespace {

constexpr const wchar_t* ValueName = L"Port";

} // namespace

RegistryPortMemory::RegistryPortMemory(std::wstring key) : m_key(L"Software\\" + std::move(key)) {}

std::string RegistryPortMemory::rememberedPort()
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), ValueName, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
        return {};
    // The size is in bytes and counts the closing NUL: a six-letter name gives 14, so the buffer
    // gets 14 / 2 + 1 = 8 units, one to spare.
    std::vector<wchar_t> name(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), ValueName, RRF_RT_REG_SZ, nullptr,
                     name.data(), &size) != ERROR_SUCCESS)
        return {};
    return toUtf8(name.data());
}

void RegistryPortMemory::rememberPort(const std::string& name)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring value = fromUtf8(name);
    // REG_SZ data includes its closing NUL, and its size is given in bytes: 14 for six letters.
    RegSetValueExW(key, ValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

} // namespace korvan::win32
