// The frame window's menu bar: one pull-down, Options.
#pragma once

#include "pm/rc.h"
#include "resources/ids.h"

namespace resources {

// Constant input for rc::encodeMenu: the items are defined before the bar because the bar keeps a
// span over them, and the separator may have null text since only MIS_TEXT items have theirs read.
inline constexpr rc::MenuItem kOptionsMenu[] = {
    {MIS_TEXT, 0, IDM_COORDINATES, "~Coordinates..."},
    {MIS_TEXT, 0, IDM_COLORS, "Co~lors..."},
    {MIS_TEXT, 0, IDM_ITERATIONS, "~Iterations..."},
    {MIS_SEPARATOR, MIA_DISABLED, rc::kNoId, nullptr},
    {MIS_TEXT, 0, IDM_ABOUT, "~About..."},
};

inline constexpr rc::MenuItem kMenuBar[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, rc::kNoId, "~Options", kOptionsMenu},
};

}  // namespace resources
