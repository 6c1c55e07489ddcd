# nodara_add_gtest(NAME SOURCES src... [LIBS lib...] [PROPERTIES prop value...])
# Builds a GoogleTest executable and registers each of its cases with CTest;
# PROPERTIES are extra CTest test properties (e.g. RESOURCE_LOCK keyring).
function(nodara_add_gtest name)
  if(NOT NODARA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  nodara_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) one start per executable: discovering and
    # starting every case separately would cost a Wine start each.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 ${T_PROPERTIES})
  endif()
endfunction()

# nodara_add_benchmark(NAME SOURCES src... [LIBS lib...])
# A Google Benchmark executable, built only with NODARA_BUILD_BENCHMARKS.
function(nodara_add_benchmark name)
  if(NOT NODARA_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  nodara_warnings(${name})
endfunction()
