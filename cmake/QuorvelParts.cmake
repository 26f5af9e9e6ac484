# The optional parts of the build. The program, the demo, its simulated board and the modem shim
# need only a compiler and Qt; each part below needs tools of its own. A part's option is AUTO
# (built when its tools are found), ON (its tools must be found, or the configure fails) or OFF.

# Every configure looks for the parts' tools again: a find that failed caches nothing that stops
# the next one. A build folder configured before the tools were installed still needs a configure
# to see them, and a build alone runs none (ninja: unknown target 'firmware'). So when a part is
# skipped, the build also depends on Debian's package database, which dpkg rewrites whenever a
# package is installed or removed: the next build after tools/install-deps configures again.
set(QUORVEL_PACKAGE_DATABASE /var/lib/dpkg/status CACHE FILEPATH
    "A file that changes whenever packages are installed or removed")

# quorvel_part(OPTION WHAT FOUND INSTALL)
# Leaves OPTION as a plain ON or OFF for the rest of the configure. FOUND says whether the part's
# tools were found; INSTALL names the Debian packages that bring them.
function(quorvel_part option what found install)
    set(${option} AUTO CACHE STRING "Build ${what}: AUTO (when its tools are found), ON or OFF")
    set_property(CACHE ${option} PROPERTY STRINGS AUTO ON OFF)
    set(wanted "$CACHE{${option}}")
    if(wanted STREQUAL "AUTO")
        if(found)
            set(build ON)
        else()
            set(build OFF)
            message(STATUS "Skipping ${what}: install ${install} (tools/install-deps --all)")
            if(EXISTS "${QUORVEL_PACKAGE_DATABASE}")
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                       "${QUORVEL_PACKAGE_DATABASE}")
            endif()
        endif()
    elseif(wanted)
        if(NOT found)
            message(FATAL_ERROR "${option} is ON, but ${what} cannot be built: "
                                "install ${install} (tools/install-deps --all)")
        endif()
        set(build ON)
    else()
        set(build OFF)
    endif()
    set(${option} ${build} PARENT_SCOPE)
endfunction()

# Debian has no GoogleTest built for Windows, but libgtest-dev ships its sources, which a Windows
# build compiles itself.
if(WIN32)
    set(QUORVEL_GOOGLETEST_SOURCE /usr/src/googletest)
    if(EXISTS ${QUORVEL_GOOGLETEST_SOURCE}/CMakeLists.txt)
        set(GTest_FOUND TRUE)
    endif()
else()
    find_package(GTest QUIET)
endif()
quorvel_part(BUILD_TESTING "the tests" "${GTest_FOUND}" "libgtest-dev libgmock-dev")
if(WIN32 AND BUILD_TESTING)
    set(INSTALL_GTEST OFF CACHE BOOL "")
    # GoogleTest's own Windows threads, not the mingw runtime's pthreads beside them.
    set(gtest_disable_pthreads ON CACHE BOOL "")
    add_subdirectory(${QUORVEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
# CTest's own BUILD_TESTING option gives way to the value decided above.
include(CTest)

find_package(benchmark QUIET)
quorvel_part(QUORVEL_BENCH "the benchmarks" "${benchmark_FOUND}" "libbenchmark-dev")

# The reference firmware: Debian's AVR toolchain and arduino-mk, for an Uno.
find_program(QUORVEL_AVR_GCC avr-gcc)
find_program(QUORVEL_AVR_SIZE avr-size)
find_file(QUORVEL_ARDUINO_MK Arduino.mk PATHS /usr/share/arduino NO_DEFAULT_PATH)
find_path(QUORVEL_ARDUINO_CORE Arduino.h PATHS /usr/share/arduino/hardware/arduino/avr/cores/arduino
          NO_DEFAULT_PATH)
find_path(QUORVEL_AVR_LIBC avr/io.h PATHS /usr/lib/avr/include NO_DEFAULT_PATH)
if(QUORVEL_AVR_GCC AND QUORVEL_AVR_SIZE AND QUORVEL_ARDUINO_MK AND QUORVEL_ARDUINO_CORE
   AND QUORVEL_AVR_LIBC)
    set(firmware_found TRUE)
else()
    set(firmware_found FALSE)
endif()
quorvel_part(QUORVEL_FIRMWARE "the reference firmware" ${firmware_found}
             "gcc-avr avr-libc arduino-mk arduino-core-avr")

# The firmware simulator runs the firmware's ELF on simavr.
find_path(QUORVEL_SIMAVR_INCLUDE_DIR sim_avr.h PATH_SUFFIXES simavr)
find_library(QUORVEL_SIMAVR_LIBRARY simavr)
if(QUORVEL_SIMAVR_INCLUDE_DIR AND QUORVEL_SIMAVR_LIBRARY)
    set(simavr_found TRUE)
else()
    set(simavr_found FALSE)
endif()
# It needs the firmware built too, so the packages it names are only those that are missing; a
# firmware that was turned off is said to be, since no package brings it back.
if(QUORVEL_FIRMWARE)
    quorvel_part(QUORVEL_FIRMWARE_SIM "the firmware simulator" ${simavr_found}
                 "libsimavr-dev libelf-dev")
elseif(firmware_found)
    # The firmware's tools are there: the firmware was turned off.
    set(QUORVEL_FIRMWARE_SIM AUTO CACHE STRING
        "Build the firmware simulator: AUTO (when its tools are found), ON or OFF")
    if("$CACHE{QUORVEL_FIRMWARE_SIM}" STREQUAL "ON")
        message(FATAL_ERROR "QUORVEL_FIRMWARE_SIM is ON, but the firmware simulator runs the "
                            "reference firmware, which QUORVEL_FIRMWARE turns off")
    elseif("$CACHE{QUORVEL_FIRMWARE_SIM}" STREQUAL "AUTO")
        message(STATUS "Skipping the firmware simulator: it runs the reference firmware, which "
                       "QUORVEL_FIRMWARE turns off")
    endif()
    set(QUORVEL_FIRMWARE_SIM OFF)
elseif(simavr_found)
    quorvel_part(QUORVEL_FIRMWARE_SIM "the firmware simulator" FALSE
                 "the reference firmware's gcc-avr avr-libc arduino-mk arduino-core-avr")
else()
    quorvel_part(QUORVEL_FIRMWARE_SIM "the firmware simulator" FALSE
                 "gcc-avr avr-libc arduino-mk arduino-core-avr libsimavr-dev libelf-dev")
endif()

# The fuzzer instruments every object it is built with, so it has a build of its own: off unless
# asked for.
option(QUORVEL_FUZZ "Build the libFuzzer targets alone (needs clang and its libFuzzer runtime)" OFF)
if(NOT QUORVEL_FUZZ)
    message(STATUS "Skipping the fuzzer: it has a build of its own, which tools/run-fuzz "
                   "configures with clang (tools/install-deps --all)")
endif()
