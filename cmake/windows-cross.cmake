# Dependencies of the Windows cross build that Debian only ships for the build
# machine: GoogleTest is built from its packaged sources, nlohmann-json is
# header-only. Only the json headers are exposed, never all of /usr/include,
# whose C library headers would shadow MinGW's.
# Build-tree paths compiled into the tests are host paths; Wine shows the host's root as drive Z:.
set(NODARA_BUILD_PATH_PREFIX "Z:")

set(_nodara_json_include ${CMAKE_BINARY_DIR}/cross-include)
if(NOT EXISTS ${_nodara_json_include}/nlohmann)
  file(MAKE_DIRECTORY ${_nodara_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${_nodara_json_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_nodara_json_include})

if(NODARA_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
