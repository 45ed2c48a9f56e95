#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct IAccPropServices;

namespace korvan::win32 {

// The names and descriptions that a screen reader announces for controls,
// given to MSAA (and through it UI Automation) as dynamic annotations of each
// control's client object. Made on the window's thread, which it joins to a
// single-threaded COM apartment for its lifetime. Where the system offers no
// annotation service, the controls keep their own names and nothing fails.
class AccessibleNames {
public:
    AccessibleNames();
    ~AccessibleNames();
    AccessibleNames(const AccessibleNames&) = delete;
    AccessibleNames& operator=(const AccessibleNames&) = delete;

    // Empty texts are left out: the control then says what it says itself.
    void annotate(HWND control, const std::string& name, const std::string& description);
    // The control's role (ROLE_SYSTEM_...), where its class tells none.
    void setRole(HWND control, long role);
    // A control that the user cannot see (it lies beneath another) is
    // invisible to a screen reader; given back its own state when it shows.
    void setCovered(HWND control, bool covered);
    // Takes every annotation back; called while the controls still exist.
    void clear();

private:
    bool m_comJoined = false;
    IAccPropServices* m_services = nullptr;
    std::vector<HWND> m_annotated;
    std::vector<HWND> m_roles;
    std::vector<HWND> m_covered;
};

} // namespace korvan::win32
