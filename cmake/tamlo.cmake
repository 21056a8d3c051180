# Helpers shared by the folder build files.

# tamlo_library(<folder> [DEPS lib...]): the static library of one subsystem folder, built from
# every .cpp file in it. DEPS names the libraries of the lower layers it uses (tools/layers.py).
function(tamlo_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "tamlo_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} OpenMP::OpenMP_CXX)
endfunction()

# tamlo_folder_libraries(<out_var>): every folder library that exists, for programs that link
# the whole code (the benchmarks, the fuzz targets).
function(tamlo_folder_libraries out_var)
  set(libs)
  foreach(folder IN LISTS TAMLO_FOLDERS)
    string(REPLACE "/" "_" lib "tamlo_${folder}")
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(${out_var} ${libs} PARENT_SCOPE)
endfunction()

# Test files are compiled in batches: each batch is one translation unit that includes a few
# test files, so GoogleTest and the project headers are parsed once a batch rather than once a
# file. The batch files name the test files relative to the source root, so a build in another
# clone of the tree compiles the same text and reuses the compiler cache's objects.
set(TAMLO_TEST_BATCH_SIZE 8 CACHE STRING "Test files compiled together in one translation unit")

# tamlo_test_batches(<out_var> <name> <source>...): writes the batch files of one program into
# the build tree (only when their text changes) and returns their paths.
function(tamlo_test_batches out_var name)
  set(batches)
  set(text "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS ARGN)
    string(APPEND text "#include \"${source}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL TAMLO_TEST_BATCH_SIZE)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${text}")
      list(APPEND batches ${batch})
      math(EXPR index "${index} + 1")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${text}")
    list(APPEND batches ${batch})
  endif()
  set(${out_var} ${batches} PARENT_SCOPE)
endfunction()

# tamlo_test_suite(<folder> [LIBS lib...] [LABELS label...]): the one test executable of a
# tests/<folder>, built from every .cpp file in it. It runs as a few ctest tests, each one shard of
# the program in one process (tools/test_shard.py, which retries a failed case once). The number
# of shards and the seconds the whole program takes come from TAMLO_TEST_SHARDS
# (tests/CMakeLists.txt); ctest starts the costly shards first.
function(tamlo_test_suite folder)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  string(REPLACE "/" "_" name "tamlo_${folder}_tests")
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  list(SORT sources)
  tamlo_test_batches(batches ${name} ${sources})
  add_executable(${name} ${batches})
  # The test files themselves are compiled without optimisation (the code they test keeps its
  # own): their long bodies of checks cost the optimiser more than twice the time of -O0. The
  # tests of the pixel and codec folders compute reference pictures and streams in the test
  # code and take twice as long to run without it, so they keep -O1.
  if(folder MATCHES "^(codecs|formats|raster|paint)$")
    target_compile_options(${name} PRIVATE -O1)
  else()
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_link_libraries(${name} PRIVATE tamlo_test_support ${ARG_LIBS} GTest::gtest GTest::gmock
    GTest::gtest_main)
  set(shards 1)
  set(seconds 10)
  list(FIND TAMLO_TEST_SHARDS ${folder} at)
  if(at GREATER_EQUAL 0)
    math(EXPR at_shards "${at} + 1")
    math(EXPR at_seconds "${at} + 2")
    list(GET TAMLO_TEST_SHARDS ${at_shards} shards)
    list(GET TAMLO_TEST_SHARDS ${at_seconds} seconds)
  endif()
  math(EXPR cost "${seconds} / ${shards} + 1")
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${folder}/${number}of${shards})
    add_test(NAME ${test}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/test_shard.py
        $<TARGET_FILE:${name}> ${shards} ${index})
    # The runner ends a case that hangs after five minutes; the timeout only backs it up.
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "TAMLO_TEST_OUTPUT=${CMAKE_BINARY_DIR}"
      LABELS "${folder};${ARG_LABELS}"
      COST ${cost}
      TIMEOUT 3600)
  endforeach()
endfunction()
