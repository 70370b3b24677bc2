# Helpers shared by every component.
#
# tenvora_tests(PREFIX <name> DIR <folder> LIBS <targets...> [QT])
#   Every <folder>/test_*.cpp becomes one test executable <name>_<stem>, registered with ctest.
#   Core tests link tenvora_testmain (private HOME, registry and folders per run, no application object);
#   Qt tests (QT) link tenvora_qttestmain, which also selects the offscreen platform.
function(tenvora_tests)
  cmake_parse_arguments(T "QT" "PREFIX;DIR" "LIBS;SOURCES" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${T_DIR}/test_*.cpp)
  foreach(_src ${_tests})
    get_filename_component(_stem ${_src} NAME_WE)
    string(REGEX REPLACE "^test_" "" _stem ${_stem})
    set(_exe ${T_PREFIX}_${_stem})
    add_executable(${_exe} ${_src} ${T_SOURCES})
    if(T_QT)
      target_link_libraries(${_exe} PRIVATE ${T_LIBS} tenvora_qttestmain)
    else()
      target_link_libraries(${_exe} PRIVATE ${T_LIBS} tenvora_testmain)
    endif()
    add_test(NAME ${_exe} COMMAND ${_exe})
    set_tests_properties(${_exe} PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# tenvora_core_library(<name> DIR <folder> [LIBS ...] [EXCLUDE regex])
#   A static library of every .cpp directly in <folder>; include root is the repository top.
function(tenvora_core_library name)
  cmake_parse_arguments(L "" "DIR;EXCLUDE" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${L_DIR}/*.cpp)
  if(L_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()
