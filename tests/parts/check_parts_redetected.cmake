# A build folder configured while the optional parts' tools were missing builds them once they are
# installed: the next build configures again by itself, and the configure finds them.
# Usage: cmake -DROOT=<source folder> -DWORK=<scratch folder> -P check_parts_redetected.cmake
cmake_minimum_required(VERSION 3.25)
set(project ${CMAKE_CURRENT_LIST_DIR}/project)
set(database ${WORK}/dpkg-status)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${database} "before\n")

# run(OUTPUT COMMAND...): runs the command, fails the check if it fails, and gives its "Parts:" line.
function(run output)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed:\n${out}")
    endif()
    string(REGEX MATCH "Parts: [^\n]*" parts "${out}")
    set(${output} "${parts}" PARENT_SCOPE)
endfunction()

# What this machine's tools give, in a folder of its own.
run(expected ${CMAKE_COMMAND} -S ${project} -B ${WORK}/reference -G Ninja
    -DQUORVEL_ROOT=${ROOT} -DQUORVEL_PACKAGE_DATABASE=${database})
if(expected MATCHES " OFF")
    message(FATAL_ERROR "The check needs every part's tools (tools/install-deps --all): ${expected}")
endif()

run(hidden ${CMAKE_COMMAND} -E env HIDE_TOOLS=1 ${CMAKE_COMMAND} -S ${project} -B ${WORK}/build
    -G Ninja -DQUORVEL_ROOT=${ROOT} -DQUORVEL_PACKAGE_DATABASE=${database})
if(NOT hidden MATCHES "tests OFF, benchmarks OFF, firmware OFF, firmware simulator OFF")
    message(FATAL_ERROR "With the tools hidden, parts were still found: ${hidden}")
endif()

# "Installing" the tools: they show again, and the package database changes.
file(WRITE ${database} "after\n")
run(rebuilt ${CMAKE_COMMAND} --build ${WORK}/build)
if(NOT rebuilt STREQUAL expected)
    message(FATAL_ERROR "After the install, the build gave \"${rebuilt}\", not \"${expected}\"")
endif()
message(STATUS "Re-detected: ${rebuilt}")
