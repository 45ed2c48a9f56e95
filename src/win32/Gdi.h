#pragma once

#include "form/FormLayout.h"

#include <windows.h>

#include <span>

namespace korvan::win32 {

inline COLORREF rgb(form::Colour colour)
{
    return RGB(colour.red, colour.green, colour.blue);
}

// A GDI object that is deleted when it goes.
template <typename Handle> class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : m_handle(handle) {}
    ~GdiObject() { reset(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    GdiObject& operator=(GdiObject&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = other.m_handle;
            other.m_handle = nullptr;
        }
        return *this;
    }
    void reset()
    {
        if (m_handle)
            DeleteObject(m_handle);
        m_handle = nullptr;
    }
    Handle get() const { return m_handle; }
    operator Handle() const { return m_handle; }

private:
    Handle m_handle = nullptr;
};

// The first of `families` that is installed, or an empty name (the system's
// choice) when none is.
std::wstring installedFamily(std::span<const char* const> families);
// A font of the look's families at `pixelSize` pixels for `dpi`.
HFONT makeFont(std::span<const char* const> families, bool fixedPitch, int pixelSize, bool bold,
               UINT dpi);
HFONT makeFont(const form::FontSpec& spec, UINT dpi);

} // namespace korvan::win32
