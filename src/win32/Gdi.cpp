#include "win32/Gdi.h"

#include "win32/Text.h"

#include <map>
#include <string>

namespace korvan::win32 {

namespace {

// A bitmap font comes in its own few sizes, not at the pixel size a look
// asks for ("System" and "Fixedsys" are such fonts): it does not count, and
// the look-alikes after it stand in, as on the other platforms.
int CALLBACK familyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM found)
{
    if (type & RASTER_FONTTYPE)
        return 1;
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool isInstalled(const std::wstring& family)
{
    static std::map<std::wstring, bool> known;
    if (const auto it = known.find(family); it != known.end())
        return it->second;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    family.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, &familyFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    known.emplace(family, found);
    return found;
}

} // namespace

std::wstring installedFamily(std::span<const char* const> families)
{
    for (const char* family : families) {
        const std::wstring name = fromUtf8(family);
        if (name.size() < LF_FACESIZE && isInstalled(name))
            return name;
    }
    return {};
}

HFONT makeFont(std::span<const char* const> families, bool fixedPitch, int pixelSize, bool bold,
               UINT dpi)
{
    const std::wstring family = installedFamily(families);
    return CreateFontW(
        -MulDiv(pixelSize, static_cast<int>(dpi), 96), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
        FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
        (fixedPitch ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS), family.c_str());
}

HFONT makeFont(const form::FontSpec& spec, UINT dpi)
{
    return makeFont(spec.families, spec.fixedPitch, spec.pixelSize, spec.bold, dpi);
}

} // namespace korvan::win32
