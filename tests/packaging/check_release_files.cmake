# Fails, naming each file and what it says, when a file that repeats the release's version and
# date disagrees with the ones set in the top CMakeLists.txt.
# Usage: cmake -DROOT=<source folder> -DVERSION=<x.y.z> -DDATE=<yyyy-mm-dd>
#              -P check_release_files.cmake
cmake_minimum_required(VERSION 3.25)
foreach(argument ROOT VERSION DATE)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -DVERSION=<x.y.z> "
                            "-DDATE=<yyyy-mm-dd> -P check_release_files.cmake")
    endif()
endforeach()
file(REAL_PATH "${ROOT}" ROOT)

set(faults "")
# fault(FILE TEXT...): notes what FILE says wrongly, the pieces of TEXT joined.
macro(fault file)
    string(CONCAT text ${ARGN})
    list(APPEND faults "${file}: ${text}")
endmacro()

# NEWS: the newest entry comes first, headed "Quorvel VERSION (DATE)".
file(STRINGS ${ROOT}/NEWS news_headings REGEX "^Quorvel ")
list(GET news_headings 0 newest)
if(NOT newest STREQUAL "Quorvel ${VERSION} (${DATE})")
    fault(NEWS "the first entry is \"${newest}\", not \"Quorvel ${VERSION} (${DATE})\"")
endif()

# The metainfo: the newest release first, and every release dated as NEWS dates it.
set(metainfo packaging/io.github.quorvel.Quorvel.metainfo.xml)
file(READ ${ROOT}/${metainfo} text)
string(REGEX MATCHALL "<release [^>]*>" releases "${text}")
if(NOT releases)
    fault(${metainfo} "lists no release")
endif()
set(first TRUE)
foreach(release IN LISTS releases)
    string(REGEX REPLACE ".*version=\"([^\"]*)\".*" "\\1" release_version "${release}")
    string(REGEX REPLACE ".*date=\"([^\"]*)\".*" "\\1" release_date "${release}")
    if(first AND NOT (release_version STREQUAL VERSION AND release_date STREQUAL DATE))
        fault(${metainfo} "the first release is ${release_version} of ${release_date}, "
                          "not ${VERSION} of ${DATE}")
    endif()
    if(NOT "Quorvel ${release_version} (${release_date})" IN_LIST news_headings)
        fault(${metainfo} "release ${release_version} of ${release_date} is not so in NEWS")
    endif()
    set(first FALSE)
endforeach()

# The Debian changelog: the newest entry's upstream version (with any Debian revision), and its
# trailer's date in RFC 5322 form.
file(STRINGS ${ROOT}/debian/changelog entry_lines REGEX "^quorvel \\(|^ -- ")
list(GET entry_lines 0 heading)
list(GET entry_lines 1 trailer)
string(REGEX MATCH "^quorvel \\([^)]*\\)" heading "${heading}")
string(REGEX REPLACE "-[^-]+\\)$" ")" upstream_heading "${heading}")
if(NOT upstream_heading STREQUAL "quorvel (${VERSION})")
    fault(debian/changelog "the first entry is \"${heading}\", not version ${VERSION}")
endif()
string(REPLACE "-" ";" ymd "${DATE}")
list(GET ymd 0 year)
list(GET ymd 1 month)
list(GET ymd 2 day)
math(EXPR month_index "${month} - 1")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET months ${month_index} month_name)
math(EXPR day_number "${day}")
if(NOT trailer MATCHES ", 0?${day_number} ${month_name} ${year} ")
    fault(debian/changelog "the first entry's date is not ${DATE}: \"${trailer}\"")
endif()

# The man pages' title lines: .TH NAME SECTION DATE "Quorvel VERSION" ...
file(GLOB man_pages RELATIVE ${ROOT} ${ROOT}/packaging/man/*.1)
foreach(page IN LISTS man_pages)
    file(STRINGS ${ROOT}/${page} title REGEX "^\\.TH ")
    if(NOT title MATCHES " ${DATE} \"Quorvel ${VERSION}\"")
        fault(${page} "\"${title}\" does not give ${DATE} and \"Quorvel ${VERSION}\"")
    endif()
endforeach()

# The README's package file names, quorvel_VERSION-REVISION~SUITE_ARCH.deb.
file(READ ${ROOT}/README.md readme)
string(REGEX MATCHALL "quorvel_[^_ ]+_[a-z0-9]+\\.deb" packages "${readme}")
if(NOT packages)
    fault(README.md "names no package file")
endif()
foreach(package IN LISTS packages)
    if(NOT package MATCHES "^quorvel_${VERSION}(-[^_]+)?_")
        fault(README.md "${package} is not version ${VERSION}")
    endif()
endforeach()
# And the Windows installer's and zip's, quorvel-VERSION-setup.exe and quorvel-VERSION-win64.zip.
string(REGEX MATCHALL "quorvel-[^ -]+-(setup\\.exe|win64\\.zip)" windows_files "${readme}")
foreach(file IN LISTS windows_files)
    if(NOT file MATCHES "^quorvel-${VERSION}-")
        fault(README.md "${file} is not version ${VERSION}")
    endif()
endforeach()

if(faults)
    list(JOIN faults "\n" report)
    message(NOTICE "Release files disagree with version ${VERSION} of ${DATE}:\n${report}")
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: the release files disagree")
endif()
message(STATUS "Release files agree on version ${VERSION} of ${DATE}")
