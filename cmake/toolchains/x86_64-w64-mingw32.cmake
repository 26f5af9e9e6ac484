# 64-bit Windows (Windows 10 and 11 on x86-64), cross-built with Debian's mingw-w64 compilers
# against the Windows Qt that tools/build-windows-qt builds from Debian's own qt6-base source.
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
# Needs tools/install-windows-deps (the compilers, Wine, NSIS and the cached Qt). Test discovery
# and the tests run the Windows programs under Wine, through tools/wine-run.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake)

get_filename_component(QUORVEL_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
execute_process(COMMAND ${QUORVEL_SOURCE_DIR}/tools/build-windows-qt --prefix
                OUTPUT_VARIABLE QUORVEL_WINDOWS_QT OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${QUORVEL_WINDOWS_QT}/.complete)
    message(FATAL_ERROR "No Windows Qt in ${QUORVEL_WINDOWS_QT}: run tools/install-windows-deps")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVEL_WINDOWS_QT})
list(APPEND CMAKE_PREFIX_PATH ${QUORVEL_WINDOWS_QT})

# Qt's build tools (moc, rcc, uic) are host programs: take them from the host's Qt, the same
# version as the Windows one.
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, for moc and the other build tools")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake
    CACHE PATH "The host's Qt's CMake packages")

# Optimised as Debian's own packages are, at -O2: at CMake's -O3, GCC 12 warns of overlapping
# copies inside std::string that cannot happen (GCC bug 105651), which fails a -Werror build.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for a release build")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for a release build")

# Wine runs the programs, each in a private mount namespace with its own Wine server, with
# /dev/null over /dev/ttyS0 (Wine's COM1) and the Qt and mingw runtime DLLs on its path.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_SOURCE_DIR}/tools/wine-run)
