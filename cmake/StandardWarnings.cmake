# Warnings and sanitizer flags for every target, from one INTERFACE target.
add_library(kobu_warnings INTERFACE)
target_compile_options(kobu_warnings INTERFACE -Wall -Wextra)
if(KOBU_SANITIZE)
  target_compile_options(kobu_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(kobu_warnings INTERFACE -fsanitize=address,undefined)
endif()
