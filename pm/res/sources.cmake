# Resources: the program's module table, and the parsers of the menu, dialog
# and pointer formats. Plain C++, no Qt.
target_sources(pm PRIVATE
    res/resource.cpp
    res/menu.cpp
    res/dialog.cpp
    res/icon.cpp
)
