# Fails, naming every offending include, when the libraries' layering is broken:
#   - the serial link or the view includes the core, which sits above them;
#   - the view and the serial link include each other;
#   - the serial link includes a widget or the native window events: its boxes and prompt are the
#     view's, behind base's Dialogs;
#   - the native window events, beneath the view and the serial link, include either or the core;
#   - the base library includes anything but the standard library and itself;
#   - product code includes test code;
#   - the programs we ship include the test rigs.
# Usage: cmake -DROOT=<source folder> -P check_layering.cmake
if(NOT DEFINED ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -P check_layering.cmake")
endif()

set(violations "")

# Appends to `violations` each include in `folder` that matches `pattern`.
function(forbid folder pattern why)
    file(GLOB_RECURSE sources RELATIVE ${ROOT}
         ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c)
    set(found "")
    foreach(source IN LISTS sources)
        file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            if(line MATCHES "${pattern}")
                string(STRIP "${line}" line)
                list(APPEND found "${source}: ${line}: ${why}")
            endif()
        endforeach()
    endforeach()
    set(violations ${violations} ${found} PARENT_SCOPE)
endfunction()

set(include_of "^[ \t]*#[ \t]*include[ \t]*")
foreach(folder serial_link view)
    forbid(${folder} "${include_of}\"core/" "the core sits above the serial link and the view")
endforeach()
forbid(view "${include_of}\"serial_link/" "the view knows nothing of connections")
forbid(serial_link "${include_of}\"view/" "the serial link knows nothing of the window")
forbid(serial_link "${include_of}\"native_window/" "the serial link has no window of its own")
forbid(serial_link
       "${include_of}<(QtWidgets[/>]|Q(Widget|Dialog|MessageBox|InputDialog|Application|LineEdit|Label|PushButton|DialogButtonBox|[VH]BoxLayout)>)"
       "the serial link uses no widgets: its boxes and prompt are the view's")
forbid(native_window "${include_of}\"(core|serial_link|view)/"
       "the native window events sit beneath the view and the serial link")
# CMake's expressions have no look-ahead: a quoted include outside base/ starts with anything
# but "base/".
forbid(base "${include_of}\"([^b]|b[^a]|ba[^s]|bas[^e]|base[^/])"
       "the base library includes only itself and the standard library")
forbid(base "${include_of}<[Qq]" "the base library uses no Qt")
foreach(folder base core native_window serial_link view tools)
    forbid(${folder} "${include_of}[\"<](tests/|gtest/|gmock/|benchmark/)"
           "product code never includes test code")
endforeach()

forbid(tools/programs "${include_of}\"tools/rigs/" "the programs we ship never use the test rigs")

if(violations)
    list(JOIN violations "\n" report)
    # Plain, unwrapped lines, one per include, before the failure itself.
    message(NOTICE "Layering broken:\n${report}")
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: the layering does not hold")
endif()
message(STATUS "Layering holds")
