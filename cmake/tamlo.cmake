# Helpers shared by the folder build files.

# tamlo_library(<folder> [DEPS lib...]): the static library of one subsystem folder,
# built from every .cpp file in it.
function(tamlo_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "tamlo_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} OpenMP::OpenMP_CXX)
endfunction()

# tamlo_test_suite(<folder> [LIBS lib...] [LABELS label...]): the one test executable of a
# tests/<folder>, built from every .cpp file in it and registered test by test.
function(tamlo_test_suite folder)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  string(REPLACE "/" "_" name "tamlo_${folder}_tests")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(env
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TAMLO_TEST_OUTPUT=${CMAKE_BINARY_DIR}")
  set(labels ${folder} ${ARG_LABELS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" LABELS "${labels}" TIMEOUT 300)
endfunction()
