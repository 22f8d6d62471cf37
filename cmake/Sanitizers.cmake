# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build; any
# report aborts the test that caused it.
if(TAMBREL_SANITIZE)
  set(_tambrel_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_tambrel_san})
  add_link_options(${_tambrel_san})
endif()
