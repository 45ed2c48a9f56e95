/*
 * Lays extra accessibility properties over window handles and remembers which handles took them,
 * so that they can be taken back. There is one list for names and descriptions, one for roles and
 * one for the covered state, and a handle enters a list just when the annotation service accepted
 * the call. Without the service every call returns early and the lists stay empty. clear() has to
 * run while the windows still exist; the destructor calls it again before it lets go of the
 * service and then of COM.
 */
#include "win32/Accessibility.h"

#include "win32/Text.h"

#include <objbase.h>
#include <oleacc.h>

#include <algorithm>
#include <array>

namespace korvan::win32 {

AccessibleNames::AccessibleNames()
{
    // S_FALSE: the thread was in the apartment already; each success is
    // paired with one CoUninitialize.
    m_comJoined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    void* services = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAccPropServices, &services)))
        m_services = static_cast<IAccPropServices*>(services);
}

// The order matters: clear() still needs the service, and the service has to be released before
// CoUninitialize may unload what stands behind it.
AccessibleNames::~AccessibleNames()
{
    clear();
    if (m_services)
        m_services->Release();
    if (m_comJoined)
        CoUninitialize();
}

void AccessibleNames::annotate(HWND control, const std::string& name,
                               const std::string& description)
{
    if (!m_services || !control)
        return;
    // One success is enough for one entry in the list, because clear() takes back both properties
    // of a handle together.
    bool any = false;
    if (!name.empty())
        any |= SUCCEEDED(m_services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT),
                                                    CHILDID_SELF, PROPID_ACC_NAME,
                                                    fromUtf8(name).c_str()));
    if (!description.empty())
        any |= SUCCEEDED(m_services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT),
                                                    CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                                                    fromUtf8(description).c_str()));
    if (any)
        m_annotated.push_back(control);
}

void AccessibleNames::setRole(HWND control, long role)
{
    if (!m_services || !control)
        return;
    VARIANT value{};
    value.vt = VT_I4;
    value.lVal = role;
    if (SUCCEEDED(m_services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                          PROPID_ACC_ROLE, value)))
        m_roles.push_back(control);
}

void AccessibleNames::setCovered(HWND control, bool covered)
{
    if (!m_services || !control)
        return;
    const auto it = std::find(m_covered.begin(), m_covered.end(), control);
    // Membership in m_covered is the present state. A call that changes nothing ends here, so
    // repeated calls send no further state events to screen readers.
    if (covered == (it != m_covered.end()))
        return;
    if (covered) {
        VARIANT value{};
        value.vt = VT_I4;
        // The annotation stands in for the control's whole state, not just one bit of it, so it
        // must be removed again for focus or disabled states to be reported.
        value.lVal = STATE_SYSTEM_INVISIBLE;
        if (SUCCEEDED(m_services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT),
                                              CHILDID_SELF, PROPID_ACC_STATE, value)))
            m_covered.push_back(control);
    } else {
        m_services->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                   &PROPID_ACC_STATE, 1);
        m_covered.erase(it);
    }
    // A screen reader that holds the control's state asks again.
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

void AccessibleNames::clear()
{
    if (!m_services)
        return;
    // Each list is cleared with the properties it stands for, then emptied, so a second call finds
    // nothing to do.
    const std::array<MSAAPROPID, 2> properties{PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
    for (HWND control : m_annotated)
        m_services->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                   properties.data(), static_cast<int>(properties.size()));
    m_annotated.clear();
    for (HWND control : m_roles)
        m_services->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                   &PROPID_ACC_ROLE, 1);
    m_roles.clear();
    for (HWND control : m_covered)
        m_services->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                   &PROPID_ACC_STATE, 1);
    m_covered.clear();
}

} // namespace korvan::win32
