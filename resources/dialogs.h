// The four dialog templates. Positions and sizes are in dialog units, origin
// at the lower-left; a frame is placed relative to its owner, a control
// relative to its frame. Controls are listed in creation order, which is
// also their tab and arrow-key order.
#pragma once

#include "pm/rc.h"
#include "resources/ids.h"

namespace resources {

// Style words of the kinds of item.
inline constexpr ULONG kDialogFrame = WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
inline constexpr ULONG kLabel = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT;
inline constexpr ULONG kCentredText = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER;
inline constexpr ULONG kIcon = WS_VISIBLE | SS_ICON;
inline constexpr ULONG kEntryField = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOSCROLL | ES_MARGIN;
inline constexpr ULONG kFirstRadioButton = WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON;
inline constexpr ULONG kRadioButton = WS_VISIBLE | BS_AUTORADIOBUTTON;
inline constexpr ULONG kOkButton = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT;
inline constexpr ULONG kCancelButton = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON;

inline constexpr USHORT kStatic = WC_STATIC_INDEX;
inline constexpr USHORT kEntry = WC_ENTRYFIELD_INDEX;
inline constexpr USHORT kButton = WC_BUTTON_INDEX;

inline constexpr rc::Control kCoordinatesControls[] = {
    {kStatic, kLabel, "Real Min:", 12, 76, 48, 8, rc::kNoId},
    {kEntry, kEntryField, "", 72, 76, 48, 8, IDC_REALMIN},
    {kStatic, kLabel, "Real Max:", 12, 62, 48, 8, rc::kNoId},
    {kEntry, kEntryField, "", 72, 62, 48, 8, IDC_REALMAX},
    {kStatic, kLabel, "Imag Min:", 12, 48, 48, 8, rc::kNoId},
    {kEntry, kEntryField, "", 72, 48, 48, 8, IDC_IMAGMIN},
    {kStatic, kLabel, "Imag Max:", 12, 34, 48, 8, rc::kNoId},
    {kEntry, kEntryField, "", 72, 34, 48, 8, IDC_IMAGMAX},
    {kButton, kOkButton, "OK", 12, 8, 48, 14, DID_OK},
    {kButton, kCancelButton, "Cancel", 72, 8, 48, 14, DID_CANCEL},
};
inline constexpr rc::Dialog kCoordinatesDialog = {kDialogFrame, FCF_DLGBORDER, 40, 40, 132, 94, kCoordinatesControls};

// The three radio buttons are one group, and none of them is a tab stop.
inline constexpr rc::Control kColorsControls[] = {
    {kButton, kFirstRadioButton, "2 Colors", 36, 62, 60, 12, IDC_COLORS2},
    {kButton, kRadioButton, "16 Colors", 36, 48, 60, 12, IDC_COLORS16},
    {kButton, kRadioButton, "256 Colors", 36, 34, 60, 12, IDC_COLORS256},
    {kButton, kOkButton, "OK", 12, 8, 48, 14, DID_OK},
    {kButton, kCancelButton, "Cancel", 72, 8, 48, 14, DID_CANCEL},
};
inline constexpr rc::Dialog kColorsDialog = {kDialogFrame, FCF_DLGBORDER, 40, 40, 132, 80, kColorsControls};

inline constexpr rc::Control kIterationsControls[] = {
    {kStatic, kLabel, "Iterations:", 12, 34, 48, 8, rc::kNoId},
    {kEntry, kEntryField, "", 72, 34, 48, 8, IDC_ITERATIONS},
    {kButton, kOkButton, "OK", 12, 8, 48, 14, DID_OK},
    {kButton, kCancelButton, "Cancel", 72, 8, 48, 14, DID_CANCEL},
};
inline constexpr rc::Dialog kIterationsDialog = {kDialogFrame, FCF_DLGBORDER, 40, 40, 132, 52, kIterationsControls};

// The icon control takes the icon's own size (0 by 0). There is no Cancel
// button; Escape still closes the box.
inline constexpr rc::Control kAboutControls[] = {
    {kStatic, kCentredText, "ZORVINTE", 10, 64, 180, 8, rc::kNoId},
    {kStatic, kIcon, nullptr, 8, 56, 0, 0, rc::kNoId, ID_FRAME_RESOURCES},
    {kStatic, kCentredText, "The Mandelbrot Set", 10, 48, 180, 8, rc::kNoId},
    {kStatic, kCentredText, "Copyright (C) 2026 Zorvinte authors", 10, 32, 180, 8, rc::kNoId},
    {kButton, kOkButton, "OK", 80, 8, 40, 16, DID_OK},
};
inline constexpr rc::Dialog kAboutDialog = {kDialogFrame, FCF_DLGBORDER, 32, 32, 200, 88, kAboutControls};

}  // namespace resources
