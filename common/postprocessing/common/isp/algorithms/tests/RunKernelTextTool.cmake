# Runs the built-in kernel source generator with an empty OpenCL vendor folder, so that any call
# into a platform fails, and compares what it writes with the header the library was built with.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/vendors)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env OCL_ICD_VENDORS=${WORK_DIR}/vendors
        ${TOOL} ${WORK_DIR}/BuiltInKernelSourceText.h builtInKernelSourceText
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The generator failed (${result}): ${errors}")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/BuiltInKernelSourceText.h ${EXPECTED}
    RESULT_VARIABLE different)
if(NOT different EQUAL 0)
    message(FATAL_ERROR "The generator's header differs from ${EXPECTED}")
endif()
