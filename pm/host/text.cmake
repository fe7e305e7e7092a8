target_sources(pm_host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/text.cpp)
