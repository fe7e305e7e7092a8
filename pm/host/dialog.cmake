# The dialog manager's host side: dialog and control widgets.
target_sources(pm_host PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/control.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/dialog.cpp
)
