# Cross build for Windows x86-64 with Debian's mingw-w64 (GCC 12, posix thread model, so that std::thread and
# std::mutex work). Used by `scripts/build windows` and by `scripts/windows-sdk` for the libraries it builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QM_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${QM_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${QM_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Target libraries come from the mingw sysroot and the Windows SDK folder (QM_WINDOWS_SDK, from the environment
# when the cache does not have it yet); programs are the build machine's own.
if(NOT QM_WINDOWS_SDK AND DEFINED ENV{QM_WINDOWS_SDK})
  set(QM_WINDOWS_SDK "$ENV{QM_WINDOWS_SDK}" CACHE PATH "Windows SDK folder made by scripts/windows-sdk")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${QM_MINGW_TRIPLE} ${QM_WINDOWS_SDK})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

