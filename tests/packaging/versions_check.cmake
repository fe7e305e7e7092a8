# The release notes name the version being built: the Debian changelog's
# latest entry, the AppStream description's latest release and the manual
# page's footer.
set(dir ${SOURCE_DIR}/packaging)
file(STRINGS ${dir}/changelog changelog LIMIT_COUNT 1)
file(STRINGS ${dir}/org.zorvinte.Zorvinte.metainfo.xml release REGEX "<release " LIMIT_COUNT 1)
file(STRINGS ${dir}/zorvinte.1 title REGEX "^\\.TH " LIMIT_COUNT 1)
foreach(pair "changelog;^zorvinte \\(${VERSION}\\) "
             "release;version=\"${VERSION}\""
             "title;\"Zorvinte ${VERSION}\"")
    list(GET pair 0 name)
    list(GET pair 1 pattern)
    if(NOT "${${name}}" MATCHES "${pattern}")
        message(FATAL_ERROR "the version built is ${VERSION}, but the latest ${name} says: ${${name}}")
    endif()
endforeach()
