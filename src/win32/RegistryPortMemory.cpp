/*
 * Keeps the name of the chosen port in one registry string of the current user. Reading asks for
 * the value's size first and then for its text, and any failure gives an empty name. Writing
 * creates the key when needed and leaves the reason for a failure in m_whyNotRemembered, which
 * holds until the next write.
 */
#include "win32/RegistryPortMemory.h"

#include "win32/Text.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace korvan::win32 {

namespace {

constexpr const wchar_t* ValueName = L"Port";

// The system's text for a registry call's result, without its line end.
std::string systemText(LSTATUS code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence
    // the cast; LocalFree releases it.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    if (text)
        LocalFree(text);
    // The text goes inside brackets in a longer sentence, so its full stop goes too: "Access is
    // denied.\r\n" becomes "Access is denied".
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : toUtf8(message);
}

} // namespace

RegistryPortMemory::RegistryPortMemory(std::wstring key) : m_key(L"Software\\" + std::move(key)) {}

std::string RegistryPortMemory::rememberedPort()
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), ValueName, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
        return {};
    // `size` is in bytes: three characters and their null are 8 bytes, which gives 5 elements
    // here, one to spare.
    std::vector<wchar_t> name(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    // Fails when the value has grown past the buffer since the first call; that too reads as no
    // port.
    if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), ValueName, RRF_RT_REG_SZ, nullptr,
                     name.data(), &size) != ERROR_SUCCESS)
        return {};
    return toUtf8(name.data());
}

void RegistryPortMemory::rememberPort(const std::string& name)
{
    // Cleared first, so that a success does not leave an earlier failure's reason standing.
    m_whyNotRemembered.clear();
    HKEY key = nullptr;
    LSTATUS result = RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        const std::wstring value = fromUtf8(name);
        // The byte count of a REG_SZ includes the null: a name of four characters is written as 10
        // bytes.
        result =
            RegSetValueExW(key, ValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (result == ERROR_SUCCESS)
        return;
    const std::string where = "HKEY_CURRENT_USER\\" + toUtf8(m_key);
    m_whyNotRemembered = "The chosen port is not remembered for the next run: " + where +
                         " cannot be written (" + systemText(result) + ").";
    // Shared by all objects of this class; later failures still renew m_whyNotRemembered.
    static bool told = false;
    if (!told) {
        told = true;
        std::fprintf(stderr,
                     "korvan-editor: %s cannot be written (%s); the chosen port is not "
                     "remembered.\n",
                     where.c_str(), systemText(result).c_str());
        std::fflush(stderr);
    }
}

std::string RegistryPortMemory::whyNotRemembered()
{
    return m_whyNotRemembered;
}

} // namespace korvan::win32
