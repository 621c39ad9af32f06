// The front end's own artwork, built into the program: the picture of the main dialog and the
// window icon, by resource number.
#pragma once

#include "platform/ui/Image.h"

platform::ui::Image LoadBitmapResource(int id); // null when there is no such bitmap
platform::ui::Image LoadIconResource(int id);
