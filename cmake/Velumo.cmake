# Shared helpers for the rooms' CMakeLists.

# velumo_subdirectories(): adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(velumo_subdirectories)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# velumo_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [SANITIZE] [TIMEOUT seconds])
# One GoogleTest binary with the shared main (offscreen Qt, software rendering, 0700 runtime dir).
# SANITIZE: the binary parses outside input; scripts/test also runs it in the ASan/UBSan build (label
# "sanitize"). TIMEOUT: for a test that runs longer than the test command's default allows.
function(velumo_add_test)
    cmake_parse_arguments(T "SANITIZE" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    set(timeout)
    if(T_TIMEOUT)
        set(timeout TIMEOUT ${T_TIMEOUT})
    endif()
    if(T_SANITIZE)
        list(APPEND T_LABELS sanitize)
        set_property(GLOBAL APPEND PROPERTY VELUMO_SANITIZE_TESTS ${T_NAME})
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE velumo_test_support ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE VELUMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                 VELUMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${T_LABELS}" ${timeout})
endfunction()

# velumo_add_bench(NAME name SOURCES ... LIBS ... [GUI_MAIN])
# GUI_MAIN: the program has no main of its own; the shared one runs it inside an offscreen GUI application.
function(velumo_add_bench)
    cmake_parse_arguments(B "GUI_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
    if(B_GUI_MAIN)
        target_link_libraries(${B_NAME} PRIVATE velumo_bench_main)
    endif()
    target_compile_definitions(${B_NAME} PRIVATE VELUMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
