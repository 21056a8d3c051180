# Helpers shared by the folder build files.

# tamlo_library(<folder> [DEPS lib...]): the static library of one subsystem folder,
# built from every .cpp file in it.
function(tamlo_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "tamlo_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} OpenMP::OpenMP_CXX)
  # The folder libraries call each other in a cycle; a member pulled in on the last pass over
  # the cycle may still need one that came before, so the linker walks the cycle four times.
  set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
endfunction()

# tamlo_test_suite(<folder> [LIBS lib...] [LABELS label...]): the one test executable of a
# tests/<folder>, built from every .cpp file in it and registered test by test.
function(tamlo_test_suite folder)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  string(REPLACE "/" "_" name "tamlo_${folder}_tests")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Sanitizer options are compiled into the test program and labels are set on the folder:
  # list-valued test properties do not survive test discovery whole.
  target_compile_definitions(${name} PRIVATE
    TAMLO_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/lsan.supp" TAMLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_property(DIRECTORY APPEND PROPERTY LABELS ${folder} ${ARG_LABELS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TAMLO_TEST_OUTPUT=${CMAKE_BINARY_DIR}" TIMEOUT 300)
endfunction()
