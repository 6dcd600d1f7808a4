# The subsystem folders, lowest layer first; src/, tests/, fuzz/ and bench/ mirror them, and each
# folder brings its own CMakeLists.txt (folders without one are skipped).
set(DAV_SUBSYSTEM_FOLDERS
    QvClasses
    platform/gdi
    platform/print
    platform/settings
    RWEngine/component
    RWEngine/model
    RWEngine/security
    RWEngine/legacy
    RWEngine/pcl
    RWEngine/print
    pdf
    preview
    app)

# dav_add_subsystem_folders(): adds the subsystem folders present below the current folder.
macro(dav_add_subsystem_folders)
    foreach (folder IN LISTS DAV_SUBSYSTEM_FOLDERS)
        if (EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
            add_subdirectory(${folder})
        endif ()
    endforeach ()
endmacro()

# Helpers that keep the per-folder CMakeLists short and alike.

# dav_add_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library for one subsystem folder; its headers are included as "Folder/Header.h"
# relative to src/.
#
# A library under src/ sees only its own folder and the folders of the libraries it links (and
# theirs): dav_add_include_roots() gives it an include root of symbolic links to just those folders,
# and nothing under src/ passes the whole tree on. A lower layer that includes a higher one, or a
# folder it does not link, therefore fails to compile. Programs, tests, fuzz targets, benchmarks and
# tools see all of src/.
function(dav_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC dav::options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    if (folder MATCHES "^\\.\\.")
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        return()
    endif ()
    set_target_properties(${name} PROPERTIES
        DAV_FOLDER ${folder}
        DAV_LINKED "${ARG_PUBLIC_LIBS};${ARG_PRIVATE_LIBS}")
    set_property(GLOBAL APPEND PROPERTY DAV_LAYERED_LIBRARIES ${name})
endfunction()

# The folders a layered library sees: its own and those of everything it links, transitively.
function(dav_visible_folders name outVar)
    get_target_property(folder ${name} DAV_FOLDER)
    get_target_property(linked ${name} DAV_LINKED)
    set(visible ${folder})
    foreach (lib IN LISTS linked)
        if (TARGET ${lib})
            get_target_property(libFolder ${lib} DAV_FOLDER)
            if (libFolder)
                dav_visible_folders(${lib} libVisible)
                list(APPEND visible ${libVisible})
            endif ()
        endif ()
    endforeach ()
    list(REMOVE_DUPLICATES visible)
    set(${outVar} ${visible} PARENT_SCOPE)
endfunction()

# dav_add_include_roots(): once every library under src/ exists, builds their include roots.
function(dav_add_include_roots)
    get_property(libraries GLOBAL PROPERTY DAV_LAYERED_LIBRARIES)
    foreach (name IN LISTS libraries)
        dav_visible_folders(${name} visible)
        set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
        file(REMOVE_RECURSE ${root})
        foreach (visibleFolder IN LISTS visible)
            get_filename_component(parent ${root}/${visibleFolder} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${visibleFolder} ${root}/${visibleFolder} SYMBOLIC)
        endforeach ()
        target_include_directories(${name} PRIVATE ${root})
    endforeach ()
endfunction()

# Every test carries a label naming its kind, so that a test preset selects by kind rather than
# by a list of names: "unit" (GoogleTest programs), "fuzz" (seed replays and mutation smokes),
# "integration" (scripts driving the program end to end) and, besides its kind, "heavy" for the few
# tests that mostly exercise outside tool chains (package build, lintian) and so gain little from a
# sanitizer build; the asan-ubsan test preset leaves those out.

# Under the sanitizers every report goes to a file in sanitizer-reports/ of the build folder
# (log_path in the preset), also one from a program a test starts and expects to fail: a sanitizer
# abort must never pass for the failure a test asked for. The fixture empties the folder before
# the tests and fails after them when a report is there; every test requires it.
set(DAV_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
set(DAV_TEST_FIXTURES "")
if (DAV_SANITIZE)
    set(DAV_TEST_FIXTURES FIXTURES_REQUIRED sanitizer_reports)
    file(MAKE_DIRECTORY ${DAV_SANITIZER_REPORTS})
endif ()

# dav_test_properties(TEST...): what every test of ours carries besides its label.
function(dav_test_properties)
    if (DAV_TEST_FIXTURES)
        set_tests_properties(${ARGN} PROPERTIES ${DAV_TEST_FIXTURES})
    endif ()
endfunction()

# dav_add_test(NAME SOURCES ... LIBS ... [ENVIRONMENT ...])
# A GoogleTest program whose tests ctest discovers one by one.
function(dav_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dav::options ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        DAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        DAV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    set(env "DAV_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_ENVIRONMENT})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${env}" LABELS unit ${DAV_TEST_FIXTURES})
endfunction()

# dav_add_fuzzer(NAME SOURCES ... LIBS ...)
# With DAV_FUZZ (clang) a libFuzzer program. Otherwise a plain program with a standalone driver;
# ctest then replays the seed corpus fuzz/corpus/NAME and runs a short deterministic mutation smoke.
function(dav_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dav::options ${ARG_LIBS})
    set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    if (DAV_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    else ()
        target_link_libraries(${name} PRIVATE dav_fuzz_driver)
        add_test(NAME fuzz.${name}.replay COMMAND ${name} ${corpus})
        add_test(NAME fuzz.${name}.smoke COMMAND ${name} --smoke 2000 ${corpus})
        set_tests_properties(fuzz.${name}.replay fuzz.${name}.smoke PROPERTIES TIMEOUT 120 LABELS fuzz)
        dav_test_properties(fuzz.${name}.replay fuzz.${name}.smoke)
    endif ()
endfunction()

# dav_add_integration_test(NAME COMMAND ... [TIMEOUT SECONDS] [HEAVY])
# A script or program run end to end, labelled "integration" (and "heavy" with HEAVY).
function(dav_add_integration_test name)
    cmake_parse_arguments(ARG "HEAVY" "TIMEOUT" "COMMAND" ${ARGN})
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    set(labels integration)
    if (ARG_HEAVY)
        list(APPEND labels heavy)
    endif ()
    if (NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif ()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${labels}")
    dav_test_properties(${name})
endfunction()

# dav_add_benchmark(NAME SOURCES ... LIBS ...): a Google Benchmark program, never run by ctest.
function(dav_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dav::options ${ARG_LIBS} benchmark::benchmark_main)
endfunction()
