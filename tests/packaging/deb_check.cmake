# Makes the Debian package of the build in BUILD_DIR under WORK, with
# MAINTAINER as its Maintainer, and has lintian check it: any error or
# warning fails.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}
                        -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=${MAINTAINER}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed: ${rc}\n${out}")
endif()
file(GLOB deb ${WORK}/*.deb)
list(LENGTH deb n)
if(NOT n EQUAL 1)
    message(FATAL_ERROR "expected one package in ${WORK}, found: ${deb}")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info --info ${deb}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian on ${deb}: ${rc}\n${err}")
endif()
