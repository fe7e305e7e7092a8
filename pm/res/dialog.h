// Dialog templates: the dialog frame and its controls in creation order.
//
// Stored form (words 16-bit, double words 32-bit, little-endian; offsets are
// from the start of the template; an offset of 0 means "none"):
//
//   DLGTEMPLATE, 14 bytes
//     0  template length in bytes        8  template status
//     2  type (0)                        10 focus item index, 0xFFFF: none
//     4  code page                       12 presentation parameters offset (0)
//     6  offset of the first item (14)
//
//   DLGTITEM, 30 bytes each, the frame first, then its controls
//     0  item status                     12 style (double word)
//     2  number of children              16 x, 18 y, 20 cx, 22 cy (signed)
//     4  class name length, 0: by index  24 id
//     6  class index (WC_*_INDEX)        26 presentation parameters offset (0)
//     8  text length                     28 control data offset
//     10 text offset
//
//   Behind the records: the texts, each followed by a NUL (an empty text is a
//   single NUL), and control data. A text that begins with 0xFF is a
//   reference to an icon resource: 0xFF and the 16-bit id, three bytes, no
//   NUL. The frame's control data is its 32-bit frame creation flags (4
//   bytes); other classes' control data begins with its own 16-bit length.
//
//   The frame's child count is the number of controls; controls have none.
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
