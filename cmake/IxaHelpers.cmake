# Shared build settings and the helpers every folder uses to declare its targets.

add_compile_options(-Wall -Wextra)
if(IXA_WERROR)
    add_compile_options(-Werror)
endif()
if(IXA_SANITIZE)
    add_compile_options(-fsanitize=${IXA_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${IXA_SANITIZE})
endif()

set(IXA_FUZZERS_ENABLED OFF)
if(IXA_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(IXA_FUZZERS_ENABLED ON)
endif()

# ixa_add_test(<name> SOURCES ... [LIBS ...] [MAIN core|gui|plain] [LABELS ...])
# One GoogleTest executable; its cases are discovered when CTest runs, so tests that
# need a display or OpenCL are listed under the same environment that runs them.
function(ixa_add_test name)
    if(NOT IXA_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_MAIN)
        set(T_MAIN plain)
    endif()
    add_executable(${name} ${T_SOURCES})
    if(T_MAIN STREQUAL "plain")
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    elseif(T_MAIN STREQUAL "core")
        target_link_libraries(${name} PRIVATE GTest::gtest ixa_gtest_main_core)
    elseif(T_MAIN STREQUAL "gui")
        target_link_libraries(${name} PRIVATE GTest::gtest ixa_gtest_main_gui)
    else()
        message(FATAL_ERROR "ixa_add_test: unknown MAIN '${T_MAIN}'")
    endif()
    target_link_libraries(${name} PRIVATE GTest::gmock ${T_LIBS} Threads::Threads)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 LABELS "${T_LABELS}")
endfunction()

# ixa_add_benchmark(<name>_bench SOURCES ... [LIBS ...] [SMOKE_ARGS ...]): SMOKE_ARGS are the arguments
# that run the benchmark once at its smallest size.
function(ixa_add_benchmark name)
    if(NOT IXA_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(B "" "" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS} Threads::Threads)
endfunction()

# ixa_add_fuzzer(<name>_fuzz SOURCES ... [LIBS ...]): libFuzzer with ASan and UBSan, clang only.
function(ixa_add_fuzzer name)
    if(NOT IXA_FUZZERS_ENABLED)
        return()
    endif()
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()

find_package(Threads REQUIRED)
