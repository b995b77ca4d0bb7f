# Cross-builds for Windows x64. Linking statically leaves only system DLLs as dependencies.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# The 64-bit Wine loader sits at a fixed low address, and the system starts its heap up to 1 GB
# above it, at random. Now and then the heap covers the page where Wine must map the shared user
# data (0x7ffe0000); Wine then quits before the program starts, saying so only on its "err"
# channel. With the layout left unrandomised the heap starts just above the loader, every time.
find_program(KARVELON_SETARCH setarch NO_CACHE)
if(KARVELON_SETARCH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KARVELON_SETARCH} --addr-no-randomize wine)
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
