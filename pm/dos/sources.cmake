target_sources(pm PRIVATE
    dos/critsec.cpp
    dos/semaphore.cpp
    dos/thread.cpp
)
