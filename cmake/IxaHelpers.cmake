# Shared build settings and the helpers every folder uses to declare its targets.

add_compile_options(-Wall -Wextra)
# Links go through lld where it is installed: GNU ld spent 2.2 s of a core on a test program that lld links
# in 0.15 s, and a build links some 170 programs.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld IXA_HAVE_LLD)
if(IXA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
if(IXA_WERROR)
    add_compile_options(-Werror)
endif()
if(IXA_SANITIZE)
    add_compile_options(-fsanitize=${IXA_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${IXA_SANITIZE})
endif()
# Under the thread sanitizer the tests run with the suppressions for Qt's own book-keeping; under the
# address sanitizer (whose leak check is on by default) with the suppressions for the system
# libraries' own leaks. One variable only: the discovery's PROPERTIES would split a list.
set(IXA_TEST_PROPERTIES)
if(IXA_SANITIZE MATCHES "thread")
    set(IXA_TEST_PROPERTIES ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/sanitizers/tsan.supp")
elseif(IXA_SANITIZE MATCHES "address")
    set(IXA_TEST_PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/sanitizers/lsan.supp")
endif()

set(IXA_FUZZERS_ENABLED OFF)
if(IXA_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(IXA_FUZZERS_ENABLED ON)
endif()

# ixa_add_test(<name> SOURCES ... [LIBS ...] [MAIN core|gui|logging|plain] [LABELS ...] [TIMEOUT <s>])
# One GoogleTest executable; its cases are discovered when CTest runs, so tests that
# need a display or OpenCL are listed under the same environment that runs them.
function(ixa_add_test name)
    if(NOT IXA_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "MAIN;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_MAIN)
        set(T_MAIN plain)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    if(T_MAIN STREQUAL "plain")
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    elseif(T_MAIN STREQUAL "core")
        target_link_libraries(${name} PRIVATE GTest::gtest ixa_gtest_main_core)
    elseif(T_MAIN STREQUAL "gui")
        target_link_libraries(${name} PRIVATE GTest::gtest ixa_gtest_main_gui)
    elseif(T_MAIN STREQUAL "logging")
        target_link_libraries(${name} PRIVATE GTest::gtest ixa_gtest_main_logging)
    else()
        message(FATAL_ERROR "ixa_add_test: unknown MAIN '${T_MAIN}'")
    endif()
    target_link_libraries(${name} PRIVATE GTest::gmock ${T_LIBS} Threads::Threads)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${T_TIMEOUT} ${IXA_TEST_PROPERTIES})
    ixa_label_discovered_tests(${name} LABELS ${T_LABELS})
endfunction()

# The test programs (the executables named *_tests) compile their own sources at -Og in place of the build
# type's -O2: they are half of a cold build's compiling, and they mostly call and compare, so the level
# made for code that is read in a debugger serves them (the stitcher's device tests: 210 s of a core at
# -O1, 158 s at -Og). The code they test, and the test libraries that compute references and fixtures,
# keep the build type's level. The test programs take the headers nearly all of their sources include
# (the standard library, GoogleTest and, where the program links them, QtCore and QtTest) from a
# precompiled header: parsing them was a fifth of a large program's compiling and most of a small one's.
# A precompiled header takes 80 to 140 MB and a few seconds to make, so the programs share one per set of
# the Qt modules they link (those modules' macros change what the headers declare), made by a carrier
# program of its own. Programs built with a sanitizer of their own, or without GoogleTest, take none.
# IXA_SHARED_TEST_HEADERS=OFF parses them in every source again. Call once, after every folder is added.
set(IXA_TEST_PROGRAM_OPTIMISATION -Og CACHE STRING "Optimisation of the test programs' own sources outside Debug builds")
option(IXA_SHARED_TEST_HEADERS "Let the test programs share precompiled common headers" ON)
set(IXA_TEST_PRECOMPILED_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring> <functional>
    <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <tuple> <unordered_map> <vector>
    <gtest/gtest.h>)
set(IXA_QT_TEST_PRECOMPILED_HEADERS
    <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QFile> <QtCore/QHash> <QtCore/QList>
    <QtCore/QMap> <QtCore/QMutex> <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer>
    <QtCore/QVariant> <QtCore/QVector>)
set(IXA_QTTEST_TEST_PRECOMPILED_HEADERS <QtTest/QSignalSpy> <QtTest/QTest>)
# The Qt modules whose QT_<MODULE>_LIB macro the headers above read.
set(IXA_TEST_HEADER_QT_MODULES Core Gui Widgets Network Test)
# The test programs' sources also compile a few at a time as one unity source each: most of a test source's
# compiling is parsing the tree's and the libraries' headers that its neighbours include too. A source whose
# file-local names (helpers, constants, fixtures in an anonymous namespace) are also those of another source
# of its program is marked SKIP_UNITY_BUILD_INCLUSION in its folder and compiles on its own, since sharing a
# unity source would make them one definition, or let a call pick the other file's overload.
# IXA_UNITY_TEST_PROGRAMS=OFF compiles each source on its own again.
option(IXA_UNITY_TEST_PROGRAMS "Compile the test programs' sources a few at a time as unity sources" ON)
set(IXA_UNITY_TEST_BATCH_SIZE 8 CACHE STRING "Sources of a test program in one unity source")
# Programs whose sources bring whole namespaces into the global scope (the library's and the references'
# both name an Image, the pipeline's and the library's a Ticket): in one unity source, the next source's names
# would be ambiguous.
set(IXA_SEPARATE_SOURCE_TEST_PROGRAMS ixaisp_algorithms_tests pipeline_ispstage_tests pipeline_ispstage_opencl_tests)
function(ixa_optimise_test_programs folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
            ixa_test_program_settings(${target})
            ixa_precompile_test_headers(${target})
            if(IXA_UNITY_TEST_PROGRAMS AND NOT target IN_LIST IXA_SEPARATE_SOURCE_TEST_PROGRAMS)
                set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${IXA_UNITY_TEST_BATCH_SIZE})
                # A fixture in a source's anonymous namespace is a base of its tests; GCC, seeing the source
                # as included into the unity source, would take it for a header's type.
                target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
            endif()
        endif()
    endforeach()
    get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS folders)
        ixa_optimise_test_programs(${subfolder})
    endforeach()
endfunction()
# Every test program compiles with -pthread, which some of the libraries they link ask for: the macro it
# sets must be the same in the compile that made a shared header as in those that take it.
function(ixa_test_program_settings target)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${IXA_TEST_PROGRAM_OPTIMISATION}> -pthread)
endfunction()
function(ixa_precompile_test_headers target)
    # A program built with code-generation options of its own (a sanitizer) cannot take a shared header.
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT IXA_SHARED_TEST_HEADERS OR options MATCHES "(^|;)-f[a-z]")
        return()
    endif()
    # Found here too: a module found only in a folder below is no target in this one.
    find_package(Qt5 5.15 REQUIRED COMPONENTS ${IXA_TEST_HEADER_QT_MODULES})
    set(headers ${IXA_TEST_PRECOMPILED_HEADERS})
    set(modules)
    set(key gtest)
    # GoogleTest's own macros too: the Qt Quick Test programs, which do not link it themselves, take none.
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(NOT "GTest::gtest" IN_LIST direct)
        return()
    endif()
    ixa_linked_targets(${target} linked)
    # Without QtTest's headers only QtCore's are read, which ask for no module's macro.
    set(read_modules Core)
    if("Qt5::Test" IN_LIST linked)
        set(read_modules ${IXA_TEST_HEADER_QT_MODULES})
    endif()
    foreach(module IN LISTS read_modules)
        if("Qt5::${module}" IN_LIST linked)
            list(APPEND modules Qt5::${module})
            string(APPEND key "_${module}")
        endif()
    endforeach()
    if("Qt5::Core" IN_LIST modules)
        list(APPEND headers ${IXA_QT_TEST_PRECOMPILED_HEADERS})
    endif()
    if("Qt5::Test" IN_LIST modules)
        list(APPEND headers ${IXA_QTTEST_TEST_PRECOMPILED_HEADERS})
    endif()
    # The carrier is an executable compiled like the test programs, since GCC takes a precompiled header
    # only from a compile of the same position-independence and optimisation settings.
    set(carrier ixa_test_headers_${key})
    if(NOT TARGET ${carrier})
        set(main ${CMAKE_BINARY_DIR}/test-headers/${carrier}.cpp)
        file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
        add_executable(${carrier} ${main})
        set_target_properties(${carrier} PROPERTIES AUTOMOC OFF)
        target_link_libraries(${carrier} PRIVATE GTest::gtest ${modules})
        ixa_test_program_settings(${carrier})
        ixa_precompile_headers(${carrier} ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${carrier})
    # Most programs' moc collection is empty, and loading the header costs it 0.4 s of a core.
    get_target_property(folder ${target} BINARY_DIR)
    set_source_files_properties(${folder}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
# ixa_precompile_headers(<target> <header>...): the target's C++ sources parse these system headers (written
# <...>) once, as a precompiled header that every source includes first. For targets of many sources whose
# compiling is mostly parsing the same headers; a source must not depend on a macro set before them.
function(ixa_precompile_headers target)
    set(headers ${ARGN})
    list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
# ixa_linked_targets(<target> <variable>): every target <target> links, directly or through the libraries
# it links, into <variable>.
function(ixa_linked_targets target variable)
    set(found)
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(libraries ${current} ${property})
            foreach(library IN LISTS libraries)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
                if(TARGET ${library} AND NOT library IN_LIST found)
                    list(APPEND found ${library})
                    list(APPEND pending ${library})
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(${variable} ${found} PARENT_SCOPE)
endfunction()

# ixa_label_discovered_tests(<target> LABELS <label>... [MATCHING <regex>]): gives the tests that
# gtest_discover_tests finds in <target> (or those whose names match) these labels; calls add up. Its
# PROPERTIES option flattens a list value, so a second label there would be read as a property name.
# The script runs after the discovery's own include file, which lists the tests; call it in the folder
# that discovers them.
function(ixa_label_discovered_tests target)
    cmake_parse_arguments(L "" "MATCHING" "LABELS" ${ARGN})
    if(NOT L_LABELS)
        return()
    endif()
    if(NOT L_MATCHING)
        set(L_MATCHING ".")
    endif()
    string(REPLACE ";" " " labels "${L_LABELS}")
    get_property(rules TARGET ${target} PROPERTY IXA_LABEL_RULES)
    string(APPEND rules "    if(test MATCHES [==[${L_MATCHING}]==])\n        list(APPEND labels ${labels})\n    endif()\n")
    set_property(TARGET ${target} PROPERTY IXA_LABEL_RULES "${rules}")

    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${script}" "foreach(test IN LISTS ${target}_TESTS)
    set(labels)
${rules}    if(labels)
        set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")
    endif()
endforeach()
")
    get_property(registered TARGET ${target} PROPERTY IXA_LABEL_SCRIPT)
    if(NOT registered)
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
        set_property(TARGET ${target} PROPERTY IXA_LABEL_SCRIPT "${script}")
    endif()
endfunction()

# ixa_add_qml_test(<name> DIR <folder> [LIBS ...] [LABELS ...]): one Qt Quick Test program on the
# runner of testing/quicktest, and one CTest test "<name>.<file>" per tst_*.qml file of the folder,
# run on xcb on an Xvfb of its own (testing/owndisplay) with its screenshots in
# <build>/screenshots/<file without tst_>. LIBS are what the tested documents need, such as
# remoteapp_qml for the program's resources. The files named in CORE_PROFILE run a second time,
# as "<name>.<file>.core", on core-profile OpenGL contexts (screenshots in "<file>-core").
function(ixa_add_qml_test name)
    if(NOT IXA_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(Q "" "DIR" "LIBS;LABELS;CORE_PROFILE" ${ARGN})
    get_filename_component(folder "${Q_DIR}" ABSOLUTE)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/testing/quicktest/QuickTestMain.cpp)
    target_compile_definitions(${name} PRIVATE IXA_QML_TEST_NAME="${name}" IXA_QML_TEST_DIR="${folder}")
    target_link_libraries(${name} PRIVATE ixa_quicktest ${Q_LIBS})
    file(GLOB files CONFIGURE_DEPENDS "${folder}/tst_*.qml")
    # Each document runs on an X server of its own: its windows take the keyboard focus and grab the
    # pointer, which on a display shared with the run's other tests one of theirs could take away.
    set(own_display ${PROJECT_SOURCE_DIR}/testing/owndisplay/run-on-own-display.sh)
    foreach(file IN LISTS files)
        get_filename_component(base "${file}" NAME_WE)
        string(REGEX REPLACE "^tst_" "" shots "${base}")
        add_test(NAME ${name}.${base} COMMAND ${own_display} $<TARGET_FILE:${name}> -input "${file}")
        # The basic render loop animates by the wall clock. The threaded loop steps its animations by
        # a whole frame interval per frame, and with the program's swap interval 0 on a busy machine
        # they run faster than real time, which the kit's timing checks would read as too short.
        set_tests_properties(${name}.${base} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_QUICK_BACKEND=;QSG_RENDER_LOOP=basic;IXA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots/${shots}"
            LABELS "qml;${Q_LABELS}"
            TIMEOUT 120)
    endforeach()
    foreach(base IN LISTS Q_CORE_PROFILE)
        string(REGEX REPLACE "^tst_" "" shots "${base}")
        add_test(NAME ${name}.${base}.core COMMAND ${own_display} $<TARGET_FILE:${name}> -input "${folder}/${base}.qml")
        set_tests_properties(${name}.${base}.core PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_QUICK_BACKEND=;QSG_RENDER_LOOP=basic;IXA_QML_TEST_OPENGL_PROFILE=core;IXA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots/${shots}-core"
            LABELS "qml;${Q_LABELS}"
            TIMEOUT 120)
    endforeach()
endfunction()

# ixa_add_benchmark(<name>_bench SOURCES ... [LIBS ...] [SMOKE_ARGS ...]): SMOKE_ARGS are the arguments
# that run the benchmark once at its smallest size, its "<name>_bench.smoke" test (label bench). Out of
# "all" unless IXA_BUILD_BENCHMARKS; the test "benchmarks.build" builds the lot (target ixa_benchmarks)
# before the smoke runs.
function(ixa_add_benchmark name)
    if(NOT IXA_BENCHMARKS_DEFINED)
        return()
    endif()
    cmake_parse_arguments(B "" "" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
    add_executable(${name} ${IXA_BENCHMARK_EXCLUDE} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS} Threads::Threads)
    add_dependencies(ixa_benchmarks ${name})
    if(IXA_BUILD_TESTS)
        add_test(NAME ${name}.smoke COMMAND ${name} ${B_SMOKE_ARGS} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        # A row that reports an error or a comparison that finds no row fails the run too.
        set_tests_properties(${name}.smoke PROPERTIES
            FIXTURES_REQUIRED ixa_benchmarks_built TIMEOUT 300 LABELS bench
            FAIL_REGULAR_EXPRESSION "ERROR OCCURRED;no ratio ")
    endif()
endfunction()

# ixa_add_fuzzer(<name>_fuzz SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINITIONS ...] [OPTIONS ...]): libFuzzer
# with ASan and UBSan, clang only, seeded from the folder's seeds/<name>/; INCLUDES, DEFINITIONS and OPTIONS are
# the fuzzer's private include folders, compile definitions and compile options. Every fuzzer belongs to
# ixa_fuzzers. Where the tests are built, CTest builds the fuzzers with clang once (fuzzers.build) and runs each
# over its seeds and for IXA_FUZZ_SECONDS of new inputs (label fuzz), so that a fuzzer that no longer builds, or
# an input that crashes again, fails the run.
set(IXA_FUZZ_SECONDS 10 CACHE STRING "Seconds of new inputs each fuzzer gets in the test run")
set(IXA_FUZZ_BUILD_DIR ${CMAKE_BINARY_DIR}/fuzzers CACHE PATH "The clang build that the test run builds the fuzzers in")
if(IXA_FUZZERS_ENABLED)
    add_custom_target(ixa_fuzzers)
endif()
if(IXA_BUILD_TESTS AND NOT IXA_FUZZERS_ENABLED)
    find_program(IXA_CLANGXX clang++)
    if(IXA_CLANGXX)
        add_test(NAME fuzzers.build COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh build)
        set_tests_properties(fuzzers.build PROPERTIES
            ENVIRONMENT "IXA_FUZZ_BUILD_DIR=${IXA_FUZZ_BUILD_DIR};IXA_FUZZ_LIBRARIES=${CMAKE_BINARY_DIR}/fuzz-libraries.cmake"
            FIXTURES_SETUP ixa_fuzzers_built TIMEOUT 1800 LABELS fuzz)
    endif()
endif()
# The tree's libraries that fuzzers link as they are, uninstrumented. The test run's build of the fuzzers links
# the ones its own build made (listed in the file IXA_FUZZ_LIBRARIES, which that build writes) rather than
# compiling them a second time with clang: they were two fifths of that build.
set(IXA_FUZZ_SHARED_LIBRARIES platform_gpu platform_j2kdecoder platform_fuse pipeline_core pipeline_compute pipeline pipeline_j2k
    calibration ixa_j2k_test_codestream)
set(IXA_FUZZ_LIBRARIES "" CACHE FILEPATH "The main build's list of the libraries the fuzzers link, or empty to build them")
set(IXA_FUZZ_LISTS SOURCES LIBS INCLUDES DEFINITIONS OPTIONS)
# The settings both kinds of fuzz target take: instrumentation, compile settings, and the include folders and
# libraries in the given scope. A target's sources compile as one unity source: instrumented, the inline code of
# the Qt and standard headers that every source includes is most of a compile, made again in each (the cloud's
# transport: 14.7 s of a core in nine sources, 5.8 s as one). A source whose file-local names are also another's
# of its target is marked SKIP_UNITY_BUILD_INCLUSION in its folder and compiles on its own.
function(ixa_fuzz_target_settings name sanitizers scope)
    cmake_parse_arguments(F "" "" "${IXA_FUZZ_LISTS}" ${ARGN})
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    target_compile_options(${name} PRIVATE -fsanitize=${sanitizers} ${F_OPTIONS})
    target_compile_definitions(${name} PRIVATE ${F_DEFINITIONS})
    target_include_directories(${name} ${scope} ${F_INCLUDES})
    set(libs)
    foreach(lib IN LISTS F_LIBS)
        if(IXA_FUZZ_LIBRARIES AND lib IN_LIST IXA_FUZZ_SHARED_LIBRARIES)
            ixa_import_fuzz_libraries()
            set(lib ixa_built::${lib})
        endif()
        list(APPEND libs ${lib})
    endforeach()
    target_link_libraries(${name} ${scope} ${libs})
endfunction()
# The main build's libraries as imported targets of the calling folder (ixa_built::<name>). The imported targets
# they link (Qt's, OpenCL's, pkg-config's) are found here again: each is seen only below the folder that found it.
macro(ixa_import_fuzz_libraries)
    if(NOT TARGET ixa_built::pipeline)
        find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui)
        find_package(OpenCL REQUIRED)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
        pkg_check_modules(LUA52 REQUIRED IMPORTED_TARGET lua5.2)
        pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
        pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)
        include(${IXA_FUZZ_LIBRARIES})
    endif()
endmacro()
function(ixa_add_fuzzer name)
    string(REGEX REPLACE "_fuzz$" "" seeds_name ${name})
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${seeds_name})
    if(IXA_BUILD_TESTS AND IXA_CLANGXX AND NOT IXA_FUZZERS_ENABLED)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        add_test(NAME ${name}.run
            COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh check ${IXA_FUZZ_BUILD_DIR}/${folder}/${name}
                    ${seeds} ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus ${IXA_FUZZ_SECONDS})
        set_tests_properties(${name}.run PROPERTIES FIXTURES_REQUIRED ixa_fuzzers_built TIMEOUT 300 LABELS fuzz)
    endif()
    if(NOT IXA_FUZZERS_ENABLED)
        return()
    endif()
    cmake_parse_arguments(F "" "" "${IXA_FUZZ_LISTS}" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    ixa_fuzz_target_settings(${name} fuzzer,address,undefined PRIVATE ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/fuzzsupport)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    add_dependencies(ixa_fuzzers ${name})
endfunction()

# ixa_add_fuzz_library(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINITIONS ...] [OPTIONS ...]): sources
# that several fuzzers of a folder build in, compiled once with the fuzzers' instrumentation; the fuzzers name
# it in their LIBS, and its INCLUDES and LIBS reach them.
function(ixa_add_fuzz_library name)
    if(NOT IXA_FUZZERS_ENABLED)
        return()
    endif()
    cmake_parse_arguments(F "" "" "${IXA_FUZZ_LISTS}" ${ARGN})
    add_library(${name} STATIC ${F_SOURCES})
    ixa_fuzz_target_settings(${name} fuzzer-no-link,address,undefined PUBLIC ${ARGN})
endfunction()

find_package(Threads REQUIRED)
