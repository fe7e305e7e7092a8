# Resources: the program's module table (bound through pm/rc.h, whose
# compile-time writer is the other half of this area), and the parsers of
# the menu, dialog and pointer formats. Plain C++, no Qt.
target_sources(pm PRIVATE
    res/resource.cpp
    res/menu.cpp
    res/dialog.cpp
    res/icon.cpp
)
