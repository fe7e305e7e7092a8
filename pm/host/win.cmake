# The window layer's host side: the application, the event loop's wake-up,
# frame and client widgets, surfaces, input and message boxes.
target_sources(pm_host PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/app.cpp
)
