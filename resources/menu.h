// The frame window's menu bar: one pull-down, Options.
#pragma once

#include "resources/encode.h"
#include "resources/ids.h"

namespace rc {

inline constexpr MenuItem kOptionsMenu[] = {
    {MIS_TEXT, 0, IDM_COORDINATES, "~Coordinates..."},
    {MIS_TEXT, 0, IDM_COLORS, "Co~lors..."},
    {MIS_TEXT, 0, IDM_ITERATIONS, "~Iterations..."},
    {MIS_SEPARATOR, MIA_DISABLED, kNoId, nullptr},
    {MIS_TEXT, 0, IDM_ABOUT, "~About..."},
};

inline constexpr MenuItem kMenuBar[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, kNoId, "~Options", kOptionsMenu},
};

}  // namespace rc
