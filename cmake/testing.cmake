# nodara_add_gtest(NAME SOURCES src... [LIBS lib...])
# Builds a GoogleTest executable and registers each of its cases with CTest.
function(nodara_add_gtest name)
  if(NOT NODARA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  nodara_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) one start per executable: discovering and
    # starting every case separately would cost a Wine start each.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
