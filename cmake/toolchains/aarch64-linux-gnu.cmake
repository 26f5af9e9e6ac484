# 64-bit ARM Linux (Debian arm64; Raspberry Pi OS 64-bit).
#   cmake -S . -B build-arm64 -G Ninja --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
# Needs crossbuild-essential-arm64, the arm64 builds of the libraries and qemu-user-static:
# tools/install-cross-deps arm64.
set(QUORVEL_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUORVEL_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
