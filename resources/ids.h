// Ids shared by the program and its resources, and the program's caption.
#pragma once

#include "pm/os2def.h"

// The caption of the program's message boxes.
inline constexpr PCSZ kCaption = "Zorvinte";

// The frame's menu and icon.
inline constexpr USHORT ID_FRAME_RESOURCES = 1;

// Menu commands.
inline constexpr USHORT IDM_COORDINATES = 10;
inline constexpr USHORT IDM_COLORS = 11;
inline constexpr USHORT IDM_ITERATIONS = 12;
inline constexpr USHORT IDM_ABOUT = 13;

// Dialog templates, and the controls of each.
inline constexpr USHORT IDD_COORDINATES = 30;
inline constexpr USHORT IDC_REALMIN = 31;
inline constexpr USHORT IDC_REALMAX = 32;
inline constexpr USHORT IDC_IMAGMIN = 33;
inline constexpr USHORT IDC_IMAGMAX = 34;

inline constexpr USHORT IDD_COLORS = 40;
inline constexpr USHORT IDC_COLORS2 = 41;
inline constexpr USHORT IDC_COLORS16 = 42;
inline constexpr USHORT IDC_COLORS256 = 43;

inline constexpr USHORT IDD_ITERATIONS = 50;
inline constexpr USHORT IDC_ITERATIONS = 51;

inline constexpr USHORT IDD_ABOUT = 60;
