# 32-bit ARM Linux with hardware floating point (Debian armhf; Raspberry Pi OS 32-bit). Here
# `long` and `time_t` are 32 bits wide.
#   cmake -S . -B build-armhf -G Ninja --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
# Needs crossbuild-essential-armhf, the armhf builds of the libraries and qemu-user-static:
# tools/install-cross-deps armhf.
set(QUORVEL_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QUORVEL_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)

# GCC notes, wherever a std::vector of doubles or 64-bit integers grows, that GCC 7.1 changed how
# some arguments are passed on 32-bit ARM. Only code built with a GCC older than 7.1 could
# disagree, and Debian 12's ARM libraries are all built with GCC 12.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
