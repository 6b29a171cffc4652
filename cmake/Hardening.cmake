# The hardening Debian asks of a package's programs: position-independent
# executables, fortified C library calls, a stack protector, and the
# relocations read-only and bound at start (-z relro -z now). Not in a
# sanitizer build, whose run-time checks take the place of these, and no
# fortify in a build without optimization, where it has no effect.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT KOBU_SANITIZE)
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
