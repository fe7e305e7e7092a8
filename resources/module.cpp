// The program's resources, encoded at compile time by the platform's
// resource compiler and bound to the program's own module (module 0) before
// main runs.
//
// Every name here has internal linkage, so this object may safely be linked
// more than once; each copy binds the same table.
#include "pm/rc.h"
#include "pm/win.h"
#include "resources/dialogs.h"
#include "resources/icon.h"
#include "resources/ids.h"
#include "resources/menu.h"

namespace {

using namespace resources;

constexpr auto kMenuBytes = rc::encodeMenu<rc::menuSize(kMenuBar)>(kMenuBar);
constexpr auto kCoordinatesBytes = rc::encodeDialog<rc::dialogSize(kCoordinatesDialog)>(kCoordinatesDialog);
constexpr auto kColorsBytes = rc::encodeDialog<rc::dialogSize(kColorsDialog)>(kColorsDialog);
constexpr auto kIterationsBytes = rc::encodeDialog<rc::dialogSize(kIterationsDialog)>(kIterationsDialog);
constexpr auto kAboutBytes = rc::encodeDialog<rc::dialogSize(kAboutDialog)>(kAboutDialog);

constexpr const char* kIconPicture[kIconSide] = {
#include "icon_picture.inc"
};
constexpr auto kIconBytes = rc::encodeIcon(kIconPicture);

static_assert(kMenuBytes.size() == 117);
static_assert(kCoordinatesBytes.size() == 403);
static_assert(kColorsBytes.size() == 239);
static_assert(kIterationsBytes.size() == 192);
static_assert(kAboutBytes.size() == 269);
static_assert(kIconBytes.size() == 1056);

constexpr rc::Resource kTable[] = {
    {RT_POINTER, ID_FRAME_RESOURCES, kIconBytes},
    {RT_MENU, ID_FRAME_RESOURCES, kMenuBytes},
    {RT_DIALOG, IDD_COORDINATES, kCoordinatesBytes},
    {RT_DIALOG, IDD_COLORS, kColorsBytes},
    {RT_DIALOG, IDD_ITERATIONS, kIterationsBytes},
    {RT_DIALOG, IDD_ABOUT, kAboutBytes},
};

[[maybe_unused]] const bool bound = (rc::bindModuleResources(kTable), true);

}  // namespace
