target_sources(pm PRIVATE
    win/anchor.cpp
    win/layer.cpp
    win/queue.cpp
    win/window.cpp
)
