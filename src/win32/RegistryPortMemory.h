#pragma once

#include "form/FormView.h"

#include <string>

namespace korvan::win32 {

// The remembered port under HKEY_CURRENT_USER\Software\<key>, value "Port",
// a UTF-16 string. A key or value that cannot be read reads as none chosen;
// a write that fails loses only the memory, never the choice in this run,
// and says so (whyNotRemembered, and once per run on standard error).
class RegistryPortMemory : public form::PortMemory {
public:
    explicit RegistryPortMemory(std::wstring key = L"Ostrel-midi\\Korvan Text Editor");

    std::string rememberedPort() override;
    void rememberPort(const std::string& name) override;
    std::string whyNotRemembered() override;

private:
    std::wstring m_key;
    std::string m_whyNotRemembered;
};

} // namespace korvan::win32
