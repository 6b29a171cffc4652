# Warnings and sanitizer flags for every target, from one INTERFACE target.
add_library(kobu_warnings INTERFACE)
target_compile_options(kobu_warnings INTERFACE -Wall -Wextra)
if(KOBU_WERROR)
  target_compile_options(kobu_warnings INTERFACE -Werror)
endif()
if(KOBU_SANITIZE)
  target_compile_options(kobu_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(kobu_warnings INTERFACE -fsanitize=address,undefined)
endif()
# GCC 12 reports -Wrestrict inside libstdc++'s std::string operator+ at -O2
# (GCC bug 105329), a false positive in code that is not ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kobu_warnings INTERFACE -Wno-restrict)
endif()
