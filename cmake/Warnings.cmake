# Warning set shared by every target of ours; TAMBREL_WERROR (on in CI) makes
# them errors.
add_library(tambrel_warnings INTERFACE)
target_compile_options(tambrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wcast-qual -Wformat=2 -Wundef)
if(TAMBREL_WERROR)
  target_compile_options(tambrel_warnings INTERFACE -Werror)
endif()
