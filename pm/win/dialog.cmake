# The dialog manager and the dialog controls (Qt-free side).
target_sources(pm PRIVATE
    win/control.cpp
    win/dialog.cpp
    win/dialog_convert.cpp
)
