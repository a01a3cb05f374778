# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu: the NEON path of the
# frame codec is built and tested here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests of this build run under qemu-aarch64 (Debian: qemu-user), which finds the target's
# loader and libraries under -L.
find_program(VENDREL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(VENDREL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VENDREL_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
