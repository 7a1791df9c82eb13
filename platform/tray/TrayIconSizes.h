#pragma once

// The sizes panels show (22 to 48 px), twice that on high-density screens.
inline constexpr int trayIconSizes[] = { 16, 22, 24, 32, 48, 64, 128 };
