#pragma once

// How the settings window was closed: a cancel lets the periodic checks go on, any other close
// brings a first check 5 s later.
enum class SettingsClose { Cancel, SaveOrCloseBox };
