// The program's resources, encoded at compile time and bound to the
// program's own module (module 0) before main runs.
//
// Every name here has internal linkage, so this object may safely be linked
// more than once; each copy binds the same table.
#include "pm/res/resource.h"
#include "pm/win.h"
#include "resources/dialogs.h"
#include "resources/encode.h"
#include "resources/icon.h"
#include "resources/ids.h"
#include "resources/menu.h"

namespace {

using namespace rc;

constexpr auto kMenuBytes = encodeMenu<menuSize(kMenuBar)>(kMenuBar);
constexpr auto kCoordinatesBytes = encodeDialog<dialogSize(kCoordinatesDialog)>(kCoordinatesDialog);
constexpr auto kColorsBytes = encodeDialog<dialogSize(kColorsDialog)>(kColorsDialog);
constexpr auto kIterationsBytes = encodeDialog<dialogSize(kIterationsDialog)>(kIterationsDialog);
constexpr auto kAboutBytes = encodeDialog<dialogSize(kAboutDialog)>(kAboutDialog);

constexpr const char* kIconPicture[kIconSide] = {
#include "icon_picture.inc"
};
constexpr auto kIconBytes = encodeIcon(kIconPicture);

static_assert(kMenuBytes.size() == 117);
static_assert(kCoordinatesBytes.size() == 403);
static_assert(kColorsBytes.size() == 239);
static_assert(kIterationsBytes.size() == 192);
static_assert(kAboutBytes.size() == 269);
static_assert(kIconBytes.size() == 1056);

constexpr pm::res::Resource kTable[] = {
    {RT_POINTER, ID_FRAME_RESOURCES, kIconBytes},
    {RT_MENU, ID_FRAME_RESOURCES, kMenuBytes},
    {RT_DIALOG, IDD_COORDINATES, kCoordinatesBytes},
    {RT_DIALOG, IDD_COLORS, kColorsBytes},
    {RT_DIALOG, IDD_ITERATIONS, kIterationsBytes},
    {RT_DIALOG, IDD_ABOUT, kAboutBytes},
};

[[maybe_unused]] const bool bound = (pm::res::bindProgramResources(kTable), true);

}  // namespace
