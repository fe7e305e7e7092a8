# Configures, builds and installs the tree in SOURCE_DIR under WORK as a
# Debian package's build does it (debhelper's cmake build system): build
# type None, Unix Makefiles, the flags of dpkg-buildflags with all of its
# hardening, no tests, and the test libraries' finders made unable to find
# them. The installation must have what a package needs, the build must
# print no warning, and the distribution's flags must reach the viewer.
file(REMOVE_RECURSE ${WORK})
set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
foreach(var CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(COMMAND dpkg-buildflags --get ${var} OUTPUT_VARIABLE ${var} OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# CMake reads no CPPFLAGS; debhelper adds them to the compiler's flags.
set(ENV{CXXFLAGS} "${CXXFLAGS} ${CPPFLAGS}")
set(ENV{LDFLAGS} "${LDFLAGS}")

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed: ${rc}\n${out}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

run(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK}/build -G "Unix Makefiles"
    -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON)
run(build ${CMAKE_COMMAND} --build ${WORK}/build --parallel ${JOBS})
if(out MATCHES "[Ww]arning")
    message(FATAL_ERROR "the build printed a warning:\n${out}")
endif()
set(ENV{DESTDIR} ${WORK}/stage)
run(install ${CMAKE_COMMAND} --install ${WORK}/build)

include(${CMAKE_CURRENT_LIST_DIR}/installed.cmake)
check_installed(${WORK}/stage/usr)
# Debian 12 links no program with control-flow protection (see
# CMakeLists.txt here).
run(hardening-check ${HARDENING_CHECK} --nocfprotection ${WORK}/stage/usr/bin/zorvinte)
