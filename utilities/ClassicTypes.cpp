// Assumptions the whole engine makes about the host.
#include "utilities/ClassicTypes.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "file and wire formats assume a little-endian host");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double precision expected");
static_assert(sizeof(char16_t) == 2, "UTF-16 units are 16 bits");
