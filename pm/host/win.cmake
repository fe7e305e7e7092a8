# The window layer's host side: the application, the event loop's wake-up,
# frame and client widgets, surfaces, input, system values and message boxes.
target_sources(pm_host PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/app.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/cp437.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/display.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/frame.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/keys.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/modal.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/msgbox.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/surface.cpp
)
