# Project-wide compiler settings and small helpers shared by every folder.

add_compile_options(-Wall -Wextra)
# The test build (scripts/test.sh, so CI) treats warnings as errors.
if(OST_WERROR)
  add_compile_options(-Werror)
endif()

if(OST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OST_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

set(OST_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data"
  "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
  "OST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "OST_BIN_DIR=${CMAKE_BINARY_DIR}/bin")

# ost_library(<target> SOURCES <files...> LIBS <deps...>)
# A static library of the listed sources (paths below the current folder).
function(ost_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# ost_tests(LABEL <suite> LIBS <deps...> [DIR <dir>])
# One test program per tests/*_test.cpp file, each registered with CTest under
# "<suite>.<file>" and labelled with the suite name. Each gets the test
# environment of tools/testkit/TestEnvironment.h, so it also runs outside CTest.
function(ost_tests)
  cmake_parse_arguments(A "" "LABEL;DIR;TIMEOUT" "LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${A_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${A_DIR}/support/*.cpp)
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(exe ${A_LABEL}_${base})
    add_executable(${exe} ${t} ${support})
    target_link_libraries(${exe} PRIVATE ${A_LIBS} ost_test_environment GTest::gtest GTest::gmock GTest::gtest_main)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${A_LABEL}.${base} COMMAND ${exe})
    set_tests_properties(${A_LABEL}.${base} PROPERTIES
      LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${OST_TEST_ENV}")
  endforeach()
endfunction()

# ost_tests_at_scales(LABEL <suite> TESTS <base...> SCALES <factor...>)
# Runs test programs of ost_tests at each Qt scale factor (QT_SCALE_FACTOR):
# the first factor in the test as registered, each further one in a copy
# named "<suite>.<base>@<factor>".
function(ost_tests_at_scales)
  cmake_parse_arguments(A "" "LABEL" "TESTS;SCALES" ${ARGN})
  list(POP_FRONT A_SCALES first)
  foreach(base ${A_TESTS})
    set(name ${A_LABEL}.${base})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QT_SCALE_FACTOR=${first}")
    get_test_property(${name} TIMEOUT timeout)
    foreach(scale ${A_SCALES})
      add_test(NAME ${name}@${scale} COMMAND ${A_LABEL}_${base})
      set_tests_properties(${name}@${scale} PROPERTIES
        LABELS ${A_LABEL} TIMEOUT ${timeout} ENVIRONMENT "${OST_TEST_ENV};QT_SCALE_FACTOR=${scale}")
    endforeach()
  endforeach()
endfunction()

# ost_embed_version(<target> <major.minor.release.build> [PRODUCT_NAME <name>] [STRINGS Key=Value...])
# Embeds a version block (an ELF note in the layout of a Windows version
# resource) so that TFileVersionInfo reads the version and the strings of the
# built file.
function(ost_embed_version target version)
  cmake_parse_arguments(A "" "PRODUCT_NAME" "STRINGS" ${ARGN})
  set(strings ${A_STRINGS})
  if(A_PRODUCT_NAME)
    list(APPEND strings "ProductName=${A_PRODUCT_NAME}")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/version_note.py ${out} ${version} ${strings}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/version_note.py
    COMMENT "Version block of ${target}: ${version}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
