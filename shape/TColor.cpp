/*
 * Turns colour values into QRgb. Explicit colours unpack their BBGGRR bytes, and system codes are
 * looked up in a fixed table of palette roles.
 */
#include "shape/TColor.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TColor, QPalette::ColorRole>, 8> SystemRoles { {
    { clWindow, QPalette::Base },
    { clWindowText, QPalette::Text },
    { clHighlight, QPalette::Highlight },
    { clHighlightText, QPalette::HighlightedText },
    { clBtnFace, QPalette::Button },
    { clBtnText, QPalette::ButtonText },
    { clInfoText, QPalette::ToolTipText },
    { clInfoBk, QPalette::ToolTipBase },
} };

} // namespace

QRgb ColorToRGB(TColor color, const QPalette &palette)
{
    // A value counts as a system code only when its whole high byte is set. Example: 0x0000FF
    // unpacks to qRgb(255, 0, 0).
    if ((color & clSystemColor) != clSystemColor)
        return qRgb(static_cast<int>(color & 0xFF), static_cast<int>(color >> 8 & 0xFF),
            static_cast<int>(color >> 16 & 0xFF));
    for (const auto &[code, role] : SystemRoles) {
        if (code == color)
            return palette.color(QPalette::Active, role).rgb() | 0xFF000000u;
    }
    return qRgb(0, 0, 0);
}
