# The engine's and games' test programs that need no window, no child
# process and no socket, built to WebAssembly and run under Node by ctest
# (CMAKE_CROSSCOMPILING_EMULATOR). Node reads the host's files directly
# (NODERAWFS); each program runs in a folder where assets/, content/ and
# fonts/ lead to the source's content, the desktop build's bundles and the
# system's fonts, as the page's own files are laid out.
find_package(GTest REQUIRED PATHS ${prefix} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(TWINFORM_WEB_TEST_BUNDLES "${root}/build/content" CACHE PATH
    "The desktop build's packed bundles, which the tests read")
set(test_root ${root}/tests)
set(test_run_dir ${CMAKE_BINARY_DIR}/test-files)
file(MAKE_DIRECTORY ${test_run_dir})
file(CREATE_LINK ${root}/assets ${test_run_dir}/assets SYMBOLIC)
file(CREATE_LINK ${TWINFORM_WEB_TEST_BUNDLES} ${test_run_dir}/content SYMBOLIC)
file(CREATE_LINK /usr/share/fonts/truetype/dejavu ${test_run_dir}/fonts SYMBOLIC)

file(GLOB test_support CONFIGURE_DEPENDS ${test_root}/support/*.cpp)
add_library(twinform_test_support STATIC ${test_support})
target_link_libraries(twinform_test_support PUBLIC twinform_sim_lib twinform_game GTest::gtest GTest::gmock)
target_include_directories(twinform_test_support PUBLIC ${test_root})
add_library(twinform_heap_counter OBJECT ${test_root}/support/heap/HeapCounter.cpp)
target_include_directories(twinform_heap_counter PUBLIC ${test_root})

# Folder, and the cases that need what the browser lacks (a child process, a
# socket, a signal), left out by a gtest filter.
set(web_tests
  "engine/core:-*KilledWriter*"
  "engine/math:"
  "engine/scene:"
  "engine/physics:"
  "engine/navigation:"
  "engine/animation:"
  "engine/particles:"
  "engine/input:"
  "engine/ui:"
  "engine/content:"
  "engine/standard:"
  "game/core:"
  "game/level:"
  "game/actors:"
  "game/combat:"
  "game/menus:"
)
set(heap_counted engine/animation engine/navigation engine/ui engine/standard)
foreach(entry ${web_tests})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 rel)
  list(LENGTH parts n)
  set(filter "")
  if(n GREATER 1)
    list(GET parts 1 filter)
  endif()
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB srcs CONFIGURE_DEPENDS ${test_root}/${rel}/*_test.cpp)
  if(NOT srcs)
    continue()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE twinform_test_support GTest::gtest_main)
  if(rel IN_LIST heap_counted)
    target_link_libraries(${name} PRIVATE twinform_heap_counter)
  endif()
  target_compile_definitions(${name} PRIVATE TWINFORM_TEST_DATA="${test_root}/data"
                                             TWINFORM_SIM_BIN="" TWINFORM_APP_BIN="")
  target_link_options(${name} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
                      -sINITIAL_MEMORY=268435456 -sPTHREAD_POOL_SIZE=8 -sTOTAL_STACK=8388608
                      -O1)  # the objects are optimised already; a quicker link
  set(args "")
  if(filter)
    set(args "--gtest_filter=${filter}")
  endif()
  add_test(NAME web_${name} COMMAND ${name} ${args} WORKING_DIRECTORY ${test_run_dir})
  set_tests_properties(web_${name} PROPERTIES TIMEOUT 600 LABELS web)
endforeach()
