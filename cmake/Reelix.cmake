# Helpers that give every folder the same target shape.
#
# reelix_library(NAME DIR <dir> [DEPS ...] [PRIVATE_DEPS ...] [EXCLUDE <regex> ...])
#   One static library per source folder, built from every .cpp below <dir>
#   (not recursing into sub-folders that are targets of their own).
# reelix_test(NAME LABEL <label> DIR <dir> [DEPS ...] [GUI])
#   One test program per test folder; each GoogleTest case becomes a CTest test
#   carrying <label>, so `ctest -L <label>` runs a folder's tests.

# Headers that nearly every file includes; precompiled once for all libraries and once for all tests (a header
# precompiled per target costs some 170 MB of disk each).
set(REELIX_PCH_HEADERS <QString> <QByteArray> <QVariant> <QVariantMap> <QStringList> <functional> <memory> <optional> <vector> <chrono>)

set(REELIX_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

function(reelix_common_options target)
    # -pthread everywhere: it defines _REENTRANT, which the shared precompiled headers must agree on.
    target_compile_options(${target} PRIVATE ${REELIX_WARNINGS} -pthread)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
    if(REELIX_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# reelix_shared_pch(<target> <pch target> [extra headers...]): the target uses the precompiled headers of
# <pch target>, made on first use with the same options as every Reelix target.
function(reelix_shared_pch target pch)
    if(NOT TARGET ${pch})
        set(source ${CMAKE_BINARY_DIR}/${pch}.cpp)
        # Written only when its text changes, so that a configure leaves the precompiled headers built.
        file(CONFIGURE OUTPUT ${source} CONTENT "// Carries the shared precompiled headers.\n")
        add_library(${pch} STATIC ${source})
        target_link_libraries(${pch} PRIVATE Qt6::Core ${REELIX_PCH_LINKS_${pch}})
        reelix_common_options(${pch})
        target_precompile_headers(${pch} PRIVATE ${REELIX_PCH_HEADERS} ${ARGN})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

set(REELIX_PCH_LINKS_reelix_pch_tests GTest::gmock)

function(reelix_library name)
    cmake_parse_arguments(ARG "" "DIR" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${excluded}")
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources} ${headers})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
        reelix_common_options(${name})
        if(REELIX_SANITIZE)
            target_link_options(${name} INTERFACE -fsanitize=address,undefined)
        endif()
        reelix_shared_pch(${name} reelix_pch_libraries)
    else()
        add_library(${name} INTERFACE ${headers})
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

function(reelix_test name)
    cmake_parse_arguments(ARG "GUI" "LABEL;DIR;TIMEOUT" "DEPS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    if(ARG_GUI)
        set(main reelix_test_main_gui)
    else()
        set(main reelix_test_main_core)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${main} GTest::gmock)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    reelix_common_options(${name})
    reelix_shared_pch(${name} reelix_pch_tests <gtest/gtest.h>)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
        EXTRA_ARGS --gtest_color=no)
endfunction()
