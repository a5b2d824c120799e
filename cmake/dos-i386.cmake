# Cross build of RZPATCH.COM for DOS: Debian's g++ (with g++-multilib) emitting 16-bit real-mode
# code for a 386 or later, freestanding, linked by our own script into a flat .COM image. There
# is no C library and no libgcc: the runtime in platform/dos/ is all there is.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(RZ_HOST_DOS ON)

find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
find_program(CMAKE_ASM_COMPILER NAMES gcc REQUIRED)

set(RZ_DOS_FLAGS "-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector -fno-threadsafe-statics \
-mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections \
-nostdlib")
set(CMAKE_CXX_FLAGS_INIT "${RZ_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
# The link takes nothing but our objects: any symbol of libgcc or the C library stays undefined
# and fails it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -Wl,--build-id=none -Wl,--no-undefined -Wl,--gc-sections")

# A freestanding program cannot run CMake's test executables.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
