# qm_module(NAME [SOURCES <files...>] [EXCLUDE <files...>] [HEADERS <files...>] DEPS <targets...>
#           [PRIVATE_DEPS <targets...>])
# One library target `qm_<NAME>` from every .cpp below the calling folder (posix/ included) but the EXCLUDE ones,
# or from the SOURCES given (relative to the folder): a folder that holds two targets of one module names the
# files of each, e.g.
#   qm_module(tray_events SOURCES tray_event.cpp DEPS qm_common)
#   qm_module(tray SOURCES tray.cpp DEPS qm_tray_events Qt6::Widgets)
# HEADERS names the headers of a target that have no .cpp beside them, in a folder of several targets; a target
# of HEADERS alone is a header-only (interface) target. DEPS are the targets that the target's headers include,
# PRIVATE_DEPS those that only its .cpp files include: scripts/check-includes holds the declarations to that.
# A module without sources yet is an interface target, so that dependants can already name it.
set(QM_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

function(qm_module name)
  cmake_parse_arguments(QM "" "" "SOURCES;EXCLUDE;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(QM_SOURCES)
    list(TRANSFORM QM_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  elseif(QM_HEADERS)
    set(sources)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(QM_EXCLUDE)
      list(TRANSFORM QM_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
      list(REMOVE_ITEM sources ${QM_EXCLUDE})
    endif()
  endif()
  if(sources)
    add_library(qm_${name} STATIC ${sources})
    target_include_directories(qm_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(qm_${name} PRIVATE ${QM_WARNINGS})
    target_link_libraries(qm_${name} PUBLIC ${QM_DEPS} PRIVATE ${QM_PRIVATE_DEPS})
    set(scope PUBLIC)
  else()
    add_library(qm_${name} INTERFACE)
    target_include_directories(qm_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qm_${name} INTERFACE ${QM_DEPS})
    set(scope INTERFACE)
  endif()
  if(QM_HEADERS)
    list(TRANSFORM QM_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
    target_sources(qm_${name} ${scope} FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/src FILES ${headers})
  endif()
endfunction()

# qm_add_folders()
# Adds every folder below the calling one that has a CMakeLists.txt, in the order of their names.
function(qm_add_folders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qm_test(NAME DEPS <targets...> [EXCLUDE <files...>] [LINUX_ONLY <files...>])
# One GoogleTest executable `qm_<NAME>_tests` from every .cpp in the calling folder but the EXCLUDE ones (a
# folder that holds two test programs names the files of the other); the LINUX_ONLY files (tests of an X
# display, a real launcher, a program only Linux has) are left out of the Windows build.
function(qm_test name)
  cmake_parse_arguments(QM "" "" "DEPS;LABELS;EXCLUDE;LINUX_ONLY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(QM_EXCLUDE)
    list(TRANSFORM QM_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM sources ${QM_EXCLUDE})
  endif()
  if(WIN32 AND QM_LINUX_ONLY)
    list(TRANSFORM QM_LINUX_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM sources ${QM_LINUX_ONLY})
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(qm_${name}_tests ${sources})
  target_compile_options(qm_${name}_tests PRIVATE ${QM_WARNINGS})
  target_compile_definitions(qm_${name}_tests PRIVATE
    QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QM_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(WIN32)
    # Under Wine no process of a test outlives it without the job objects of its helpers: GoogleTest's own main.
    target_link_libraries(qm_${name}_tests PRIVATE ${QM_DEPS} qm_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    qm_windows_test_program(qm_${name}_tests)
  else()
    target_link_libraries(qm_${name}_tests PRIVATE ${QM_DEPS} qm_testsupport GTest::gtest GTest::gmock qm_test_main)
    gtest_discover_tests(qm_${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name};${QM_LABELS}")
  endif()
endfunction()

# Windows test programs are not run by ctest: scripts/test-windows runs each one under Wine, from the list that
# the build writes to <build>/windows-tests.txt (one program path a line).
function(qm_windows_test_program target)
  set_property(GLOBAL APPEND PROPERTY QM_WINDOWS_TESTS "$<TARGET_FILE:${target}>")
endfunction()
function(qm_write_windows_test_list)
  get_property(programs GLOBAL PROPERTY QM_WINDOWS_TESTS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/windows-tests.txt CONTENT "${lines}\n")
endfunction()
