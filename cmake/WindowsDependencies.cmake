# The outside libraries of the Windows build (cross-built with mingw-w64, see cmake/toolchains/).
#
# The header-only libraries are Debian's own headers, the same versions as the Linux build: each one's folder is
# linked into <build>/host-headers, and only that folder is searched, never all of /usr/include (whose glibc
# headers would be taken for the mingw ones). spdlog, fmt and toml++ are used in their header-only modes.
# What has to be compiled for Windows comes from the SDK folder that scripts/windows-sdk fills (QM_WINDOWS_SDK).
find_package(Threads REQUIRED)

set(qm_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${qm_host_headers})
foreach(dir nlohmann toml++ spdlog fmt boost)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: scripts/setup installs the Debian headers")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${qm_host_headers}/${dir} SYMBOLIC)
endforeach()

function(qm_host_header_library name)
  cmake_parse_arguments(QM "" "" "DEFINITIONS;LIBS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} SYSTEM INTERFACE ${qm_host_headers})
  target_compile_definitions(${name} INTERFACE ${QM_DEFINITIONS})
  target_link_libraries(${name} INTERFACE ${QM_LIBS})
endfunction()
qm_host_header_library(nlohmann_json::nlohmann_json)
qm_host_header_library(tomlplusplus::tomlplusplus DEFINITIONS TOML_HEADER_ONLY=1)
qm_host_header_library(fmt::fmt DEFINITIONS FMT_HEADER_ONLY)
qm_host_header_library(spdlog::spdlog DEFINITIONS SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL LIBS fmt::fmt)
# Asio on Windows needs the socket libraries; Boost's headers are used alone (no compiled Boost library).
qm_host_header_library(Boost::headers DEFINITIONS BOOST_ALL_NO_LIB LIBS ws2_32 mswsock)

if(QM_BUILD_TESTS)
  # GoogleTest from the SDK folder when scripts/windows-sdk has built it, else from Debian's sources.
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest for Windows: neither in QM_WINDOWS_SDK nor in /usr/src/googletest")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    # Its own CMake defines the GTest:: names.
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
endif()

# libcurl (Schannel, static) and zlib: curl from the SDK folder, zlib from Debian's libz-mingw-w64-dev.
find_package(ZLIB REQUIRED)
find_package(CURL CONFIG REQUIRED)

# libzip (static) from the SDK folder, under the name the Linux build gets it by through pkg-config.
find_package(libzip CONFIG REQUIRED)
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::LIBZIP INTERFACE libzip::zip)

# Qt (static, from the SDK folder). Its CMake packages need the build machine's Qt tools of the same version
# (moc, rcc: Debian's qt6-base-dev-tools), found under Debian's multiarch CMake folder.
if(QM_BUILD_GUI)
  set(QT_HOST_PATH /usr CACHE PATH "the build machine's Qt 6.4 (its tools)")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui OpenGL Svg Widgets)
endif()
