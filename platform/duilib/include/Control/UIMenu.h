// For includes written as "Control/UIMenu.h".
#pragma once

#include "../UIMenu.h"
