# Flags shared by every target of the project, carried by one INTERFACE target.
add_library(colloquin_flags INTERFACE)
target_compile_options(colloquin_flags INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
target_compile_definitions(colloquin_flags INTERFACE
  QT_NO_KEYWORDS
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

if(COLLOQUIN_SANITIZE)
  target_compile_options(colloquin_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(colloquin_flags INTERFACE -fsanitize=address,undefined)
endif()

# Debug information stays in .dwo files beside the objects instead of being copied into every
# statically linked test program: the build folder shrinks by gigabytes and links run faster.
target_compile_options(colloquin_flags INTERFACE $<$<CONFIG:Debug>:-gsplit-dwarf>)
