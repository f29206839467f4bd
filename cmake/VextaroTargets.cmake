# Shared settings for the project's own targets.

add_library(vx_options INTERFACE)
target_compile_options(vx_options INTERFACE -Wall -Wextra)
if(VX_WERROR)
  target_compile_options(vx_options INTERFACE -Werror)
endif()
target_compile_definitions(vx_options INTERFACE
  QT_NO_KEYWORDS QT_NO_URL_CAST_FROM_STRING)
if(VX_SANITIZE)
  target_compile_options(vx_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vx_options INTERFACE -fsanitize=address,undefined)
endif()

# vx_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Creates vx_<name> with the repository root as include root ("core/ObjectID.h").
function(vx_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(vx_${name} STATIC ${ARG_SOURCES})
  add_library(vx::${name} ALIAS vx_${name})
  target_include_directories(vx_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(vx_${name} PUBLIC vx_options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(vx_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# vx_glob(<out> <folder>...): the headers and sources directly inside each folder (relative to
# the current source folder; "." for the folder itself).
function(vx_glob out)
  set(files)
  foreach(folder IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# vx_add_test(<name> SOURCES ... LIBS ... [SESSION display|dbus|keyring|atspi ...] [GUI] [TIMEOUT s])
# One CTest entry per test binary. SESSION wraps the run in its own Xvfb and/or D-Bus session.
function(vx_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;SESSION;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE vx_options vx::test_support ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h)
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  if(ARG_GUI)
    target_compile_definitions(${name} PRIVATE VX_TEST_GUI=1)
    list(APPEND ARG_SESSION display)
  endif()
  if(ARG_SESSION)
    list(REMOVE_DUPLICATES ARG_SESSION)
    string(REPLACE ";" "," session "${ARG_SESSION}")
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-in-session --with ${session} -- $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS};${ARG_SESSION}")
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(vx_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
