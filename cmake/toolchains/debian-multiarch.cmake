# Shared by the per-architecture toolchain files: builds for a Debian multiarch target whose
# libraries (Qt, GoogleTest, ...) are installed beside the host's, as PACKAGE:ARCH, under
# /usr/lib/<triplet>. The host's root is the sysroot, so nothing is re-rooted; the compilers are
# Debian's cross compilers, which search the triplet's library folders themselves.
#
# The including file sets QUORVEL_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR and QUORVEL_CROSS_QEMU.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUORVEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVEL_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUORVEL_CROSS_TRIPLET})

# pkgconf's wrapper for the triplet looks in the target's .pc folders only.
set(PKG_CONFIG_EXECUTABLE ${QUORVEL_CROSS_TRIPLET}-pkg-config
    CACHE FILEPATH "pkg-config for the target")

# Qt's build tools (moc, rcc, uic) are host programs: take them from the host's Qt of the same
# version.
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, for moc and the other build tools")

# Test discovery and the tests themselves run the target's programs under qemu-user. The target's
# C library is installed multiarch (libc6:ARCH), so the guest finds its dynamic loader and
# libraries at their usual paths and qemu needs no -L prefix.
find_program(QUORVEL_CROSS_QEMU_PATH ${QUORVEL_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_CROSS_QEMU_PATH})
