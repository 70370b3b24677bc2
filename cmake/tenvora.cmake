# Helpers shared by every component.
include(GoogleTest)

# tenvora_tests(<name> LIBS <targets...> [QT | QT_LINKED] [TESTS <files...>] [THREADED <files...>]
#               [ALONE <files...>])
#   One test program <name>_tests for a library, made of its test files (one file per subject, named
#   relative to the calling folder). THREADED names the files that test code starting threads: they
#   belong to the program like the others, and they are the only ones the ThreadSanitizer
#   configuration (TENVORA_TSAN) compiles; a program without such files is not made there.
#   ALONE names files (of TESTS or THREADED) that replace program-wide functions (operator new, C
#   library calls) to count what the code does: each becomes a program of its own,
#   <name>_<subject>_tests, so the other tests keep the real functions (and the sanitizers' checks).
#   Core tests link tenvora_testmain (private HOME, registry and folders per process, no application
#   object); Qt tests (QT) link tenvora_qttestmain, which also selects the offscreen platform. Both
#   lend their precompiled test-framework headers to the program.
#   ctest runs every case on its own, in its own process, as "<name>.<Suite>.<Case>"; the cases are
#   listed from the program when ctest starts (not at build time), so a build never runs a test
#   program. Every case carries the label "unit"; ctest -R '^<name>\.' selects one library's.
function(tenvora_tests name)
  cmake_parse_arguments(T "QT;QT_LINKED" "" "LIBS;TESTS;THREADED;ALONE" ${ARGN})
  if(TENVORA_TSAN)
    set(_files ${T_THREADED})
  else()
    set(_files ${T_TESTS} ${T_THREADED})
  endif()
  if(T_QT)
    set(_main tenvora_qttestmain)
  else()
    set(_main tenvora_testmain)
  endif()
  # A core test program whose libraries bring Qt in a Qt configuration (QT_LINKED) is compiled as
  # Qt code is (position independent, Qt's definitions): it borrows the Qt test main's headers.
  set(_pch ${_main})
  if(T_QT_LINKED AND TENVORA_WITH_QT)
    set(_pch tenvora_qttestmain)
  endif()
  set(_programs)
  foreach(_src ${T_ALONE})
    if(NOT _src IN_LIST _files)
      continue()
    endif()
    list(REMOVE_ITEM _files ${_src})
    get_filename_component(_stem ${_src} NAME_WE)
    string(REGEX REPLACE "^test_" "" _stem ${_stem})
    set(_exe ${name}_${_stem}_tests)
    add_executable(${_exe} ${_src})
    list(APPEND _programs ${_exe})
  endforeach()
  if(_files)
    add_executable(${name}_tests ${_files})
    list(APPEND _programs ${name}_tests)
  endif()
  foreach(_exe ${_programs})
    target_link_libraries(${_exe} PRIVATE ${T_LIBS} ${_main})
    set_target_properties(${_exe} PROPERTIES TENVORA_TEST ON)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # Through the precompiled headers GCC 12 no longer treats the standard library's inline string
      # code as a system header's, and reports its known false array-bounds and string-overflow
      # warnings there (the same headers included as text give none).
      target_compile_options(${_exe} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
    target_precompile_headers(${_exe} REUSE_FROM ${_pch})
    add_dependencies(tenvora_all_tests ${_exe})
    gtest_discover_tests(${_exe}
      TEST_PREFIX ${name}.
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT 300 LABELS unit)
  endforeach()
endfunction()

# tenvora_core_library(<name> SOURCES <files...> [LIBS ...])
#   A static library of the listed sources; include root is the repository top.
function(tenvora_core_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()
