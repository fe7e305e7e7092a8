target_sources(pm PRIVATE
    gpi/objects.cpp
    gpi/dc.cpp
    gpi/ps.cpp
    gpi/bitmap.cpp
    gpi/draw.cpp
    gpi/text.cpp
    gpi/window.cpp
)
