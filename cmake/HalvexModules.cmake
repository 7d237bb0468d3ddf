# A module is one source folder: its .cpp files (without the *Test.cpp ones) become a static
# library, its *Test.cpp files one GoogleTest binary registered with CTest. Platform backends are
# modules of their own (core/capture/x11, ...) so pure logic never links a platform library.
#
#   halvex_module(<name> <folder>
#                 [PUBLIC <modules or targets>...]   used by the module's headers
#                 [PRIVATE <modules or targets>...]  used by its .cpp files only
#                 [TEST <modules or targets>...]     used by its tests only
#                 [TESTING <file.cpp>...])           test helpers besides its Fake*.cpp files
#
# A module's fakes (Fake*.cpp) and the helpers listed under TESTING form the test-only library
# <name>_testing, which its tests link together with the _testing libraries of every module they
# depend on, directly or not; the product never links them.
#
# Every module is also written to ${PROJECT_BINARY_DIR}/module-graph.txt, one line each:
#   <name> <folder> <public;...> <private;...> <test;...>
# so that the layering test can compare the link graph with the includes.
set(HALVEX_MODULE_GRAPH ${PROJECT_BINARY_DIR}/module-graph.txt)
file(WRITE ${HALVEX_MODULE_GRAPH} "")

function(halvex_record_module name folder public private test)
  foreach(list public private test)
    if("${${list}}" STREQUAL "")
      set(${list} "-")
    endif()
  endforeach()
  file(APPEND ${HALVEX_MODULE_GRAPH} "${name} ${folder} ${public} ${private} ${test}\n")
endfunction()

function(halvex_module name folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;TEST;TESTING" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*Test.cpp)
  file(GLOB testing CONFIGURE_DEPENDS ${dir}/Fake*.cpp)
  foreach(helper ${ARG_TESTING})
    list(APPEND testing ${dir}/${helper})
  endforeach()
  if(tests)
    list(REMOVE_ITEM sources ${tests})
    if(testing)
      list(REMOVE_ITEM testing ${tests})
    endif()
  endif()
  if(testing)
    list(REMOVE_ITEM sources ${testing})
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    # Headers only: whatever the headers use is the module's interface.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC} ${ARG_PRIVATE})
  endif()
  # The test-only libraries this module's tests may reach: its own and those of every module it
  # depends on, however deep, as the module libraries themselves link.
  set(fakes)
  if(testing)
    add_library(${name}_testing STATIC ${testing})
    target_link_libraries(${name}_testing PUBLIC ${name} PRIVATE ${ARG_PRIVATE})
    set_property(GLOBAL APPEND PROPERTY HALVEX_TESTING_LIBRARIES ${name}_testing)
    list(APPEND fakes ${name}_testing)
  endif()
  foreach(used ${ARG_PUBLIC} ${ARG_PRIVATE} ${ARG_TEST})
    get_property(reached GLOBAL PROPERTY HALVEX_FAKES_OF_${used})
    list(APPEND fakes ${reached})
  endforeach()
  list(REMOVE_DUPLICATES fakes)
  set_property(GLOBAL PROPERTY HALVEX_FAKES_OF_${name} ${fakes})
  if(HALVEX_BUILD_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${fakes} ${ARG_PRIVATE} ${ARG_TEST} HalvexTestSupport
                          GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
                         PROPERTIES TIMEOUT 300 ENVIRONMENT "OMP_THREAD_LIMIT=1")
  endif()
  halvex_record_module(${name} ${folder} "${ARG_PUBLIC}" "${ARG_PRIVATE}" "${ARG_TEST}")
endfunction()

# An executable built from the given sources of one folder, recorded in the module graph like a
# module (its libraries count as private).
#
#   halvex_executable(<name> <folder> <sources>... LINKS <modules or targets>...)
function(halvex_executable name folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  list(TRANSFORM ARG_UNPARSED_ARGUMENTS PREPEND ${PROJECT_SOURCE_DIR}/${folder}/)
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  halvex_record_module(${name} ${folder} "" "${ARG_LINKS}" "")
endfunction()
