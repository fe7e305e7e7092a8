// Dialog templates: the dialog frame and its controls in creation order.
// The stored form is described, and written, in pm/rc.h. The parser reads
// more of it than the writer writes: a frame title, a focus item, control
// data of any control.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pm/os2def.h"

namespace pm::res {

struct DialogItem {
    USHORT status = 0;
    USHORT classIndex = 0;  // WC_FRAME_INDEX, WC_BUTTON_INDEX, ...
    ULONG style = 0;
    SHORT x = 0;
    SHORT y = 0;
    SHORT cx = 0;
    SHORT cy = 0;
    USHORT id = 0;  // 0xFFFF (-1) for static controls
    std::string text;                   // code page 437; empty for an icon reference
    std::optional<USHORT> iconId;       // set when the text names an icon resource
    std::vector<std::uint8_t> controlData;
};

struct DialogTemplate {
    USHORT type = 0;
    USHORT codepage = 0;
    USHORT status = 0;
    std::optional<USHORT> focusItem;  // index into [frame, controls...]
    DialogItem frame;                 // position relative to the owner, in dialog units
    ULONG frameFlags = 0;             // the frame's control data (FCF_*)
    std::vector<DialogItem> controls; // positions relative to the frame
};

// Parses a dialog template that fills `bytes` exactly. A malformed template
// (truncated, a length, offset or count out of range, a text without its
// NUL, a named class, presentation parameters, nested controls, a first
// item that is not a frame) gives nothing and, when `error` is given, a
// description with the byte offset.
std::optional<DialogTemplate> parseDialog(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// findResource() and parseDialog() of RT_DIALOG `id`.
std::optional<DialogTemplate> loadDialog(HMODULE module, USHORT id, std::string* error = nullptr);

}  // namespace pm::res
