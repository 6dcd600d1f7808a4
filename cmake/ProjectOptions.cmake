# Compiler settings shared by every target of the project.
add_library(dav_options INTERFACE)
add_library(dav::options ALIAS dav_options)

target_compile_options(dav_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough -Wformat=2)
if (CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(dav_options INTERFACE -Wcovered-switch-default)
endif ()
if (DAV_WERROR)
    target_compile_options(dav_options INTERFACE -Werror)
endif ()
if (DAV_SANITIZE)
    target_compile_options(dav_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(dav_options INTERFACE -fsanitize=address,undefined)
endif ()

if (DAV_FUZZ)
    # The libraries too, so that the fuzzer sees their coverage. Undefined behaviour is fatal, so
    # that libFuzzer stops at it and keeps the input instead of printing a report and going on.
    target_compile_options(dav_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
    target_link_options(dav_options INTERFACE -fsanitize=address,undefined)
endif ()

find_program(CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif ()
