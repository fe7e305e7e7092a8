# The display's capabilities, as the host reports them.
target_sources(pm PRIVATE gpi/display.cpp)
